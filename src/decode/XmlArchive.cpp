#include "decode/XmlArchive.h"

#include <algorithm>
#include <cstdint>

#include "decode/LargeText.h"
#include "decode/ObjectDecoder.h"
#include "scheme/Scheme.h"
#include "util/Errors.h"
#include "platform/Platform.h"
#include "xml/XmlWriter.h"
#include "xom/Xom.h"

namespace quarvel {
namespace {

// Room for the archive text, reserved once. Growing a buffer of hundreds of
// megabytes by doubling copies it and holds old and new copy at once; the
// reservation is address space only until written, so it is generous (the
// text of small containers runs to about eight times their bytes), but kept
// below half the machine's memory.
size_t OutputEstimate(size_t input_size) {
  const uint64_t wanted = static_cast<uint64_t>(input_size) * 8 + (64 << 10);
  if (const uint64_t memory = PhysicalMemoryBytes()) {
    const uint64_t half_memory = memory / 2;
    if (wanted > half_memory) return static_cast<size_t>(half_memory);
  }
  return static_cast<size_t>(wanted);
}

// One element per type-table entry, named by the scheme's full name of the
// entry's (possibly cut) name; "Xver" only where the file's version differs
// from the scheme's.
void WriteTypes(XmlWriter& w, const TXom& doc, const Scheme& scheme) {
  w.Open("xomTypes");
  const uint32_t version = doc.Handle.Header.Version();
  if (version != kDefaultXomVersion) w.Attribute("Xver", static_cast<int64_t>(ArchiveXver(version)));
  for (size_t i = 0; i < doc.Handle.Types.size(); ++i) {
    const XomTypeEntry& entry = doc.Handle.Types[i];
    const std::string name = scheme.ResolveTypeName(entry.Name());
    const SchemeType* type = scheme.FindSchemeType(name);
    if (!type || !type->has_xver)
      throw RunError(ErrorKind::TypeNotReadable, {name, std::to_string(i)});
    w.Open(name, true);
    if (type->xver != static_cast<int64_t>(entry.Xver())) w.Attribute("Xver", static_cast<int64_t>(entry.Xver()));
    w.Close();
  }
  w.Close();
}

// Calls text(views) for runs of text pieces and list(packed_list) for the
// lists whose text is made now, in archive order.
template <class Text, class List>
void ForEachRun(const XmlArchiveText& archive, Text text, List list) {
  size_t next = 0;
  for (const LateList& late : archive.lists) {
    text(std::span<const std::string_view>(archive.pieces).subspan(next, late.before - next));
    next = late.before;
    list(late.list);
  }
  text(std::span<const std::string_view>(archive.pieces).subspan(next));
}

}  // namespace

std::string XmlArchiveText::Joined() const {
  std::string text;
  ForEachRun(
      *this,
      [&text](std::span<const std::string_view> run) {
        for (std::string_view piece : run) text += piece;
      },
      [&text](const PackedList& list) {
        for (size_t k = 0; k < list.SliceCount(); ++k) list.AppendSlice(k, text);
      });
  return text;
}

void WriteXmlArchive(const XmlArchiveText& archive,
                     const std::function<void(std::span<const std::string_view>)>& write) {
  std::string slice;
  ForEachRun(
      archive, [&write](std::span<const std::string_view> run) { write(run); },
      [&write, &slice](const PackedList& list) {
        for (size_t k = 0; k < list.SliceCount(); ++k) {
          slice.clear();
          list.AppendSlice(k, slice);
          const std::string_view text(slice);
          write(std::span<const std::string_view>(&text, 1));
        }
      });
}

void SaveXmlArchive(const std::string& path, const XmlArchiveText& archive) {
  OutputFile file(path);
  WriteXmlArchive(archive, [&file](std::span<const std::string_view> run) { file.Write(run); });
  file.Commit();
}

XmlArchiveText BuildXmlArchive(TXom& doc, const Scheme& scheme, const DecodeOptions& options,
                               Diagnostics& diagnostics) {
  XmlArchiveText archive;
  std::string& out = archive.buffer;
  ReserveLargeText(out, OutputEstimate(doc.FileSize));
  XmlWriter w(out);
  w.Declaration();
  w.Open("xomArchive");
  if (options.with_types) WriteTypes(w, doc, scheme);

  w.Open("xomObjects");
  if (!doc.Root)
    throw RunError(ErrorKind::RootNotLoaded, {std::to_string(doc.Handle.Header.RootIndex())});
  w.EndStartTag(XmlWriter::Content::Children);  // the decoder writes the object elements below it
  const size_t head = out.size();
  const DecodedObjects objects = DecodeObjects(doc, scheme, *doc.Root, out, options, diagnostics);
  const size_t tail = out.size();
  w.Close();
  w.Close();

  // Views are taken only now: the buffer no longer moves.
  archive.pieces.reserve(objects.pieces.size() + 2);
  auto add_text = [&](size_t offset, size_t length) {
    const char* text = out.data() + offset;
    const bool after_list = !archive.lists.empty() && archive.lists.back().before == archive.pieces.size();
    std::string_view* last = archive.pieces.empty() || after_list ? nullptr : &archive.pieces.back();
    if (last && last->data() + last->size() == text)
      *last = std::string_view(last->data(), last->size() + length);
    else
      archive.pieces.emplace_back(text, length);
  };
  add_text(0, head);
  for (const TextPiece& piece : objects.pieces) {
    if (piece.late.type == ValueType::None)
      add_text(piece.offset, piece.length);
    else
      archive.lists.push_back(LateList{archive.pieces.size(), piece.late});
  }
  add_text(tail, out.size() - tail);

  archive.object_count = objects.count;
  archive.stayed_base64 = objects.stayed_base64;
  const int64_t decoded = objects.count;
  const int64_t containers = doc.SlotCount();
  if (decoded > containers)
    diagnostics.Error(ErrorText(ErrorKind::LoadedMore, {std::to_string(decoded), std::to_string(containers)}));
  else if (decoded < containers)
    diagnostics.Warning(WarningText(WarningLine::LoadedFewer, {std::to_string(decoded), std::to_string(containers)}));
  return archive;
}

}  // namespace quarvel
