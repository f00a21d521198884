#include "decode/XmlArchive.h"

#include <algorithm>
#include <cstdint>

#include "decode/LargeText.h"
#include "decode/ObjectDecoder.h"
#include "util/Base64.h"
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

// Base64 text is written in chunks made from whole three-byte groups, so the
// chunks joined are the text of the whole.
constexpr size_t kChunkBytes = size_t{3} << 18;

// Calls text(views) for runs of text pieces and bytes(span) for the bytes to
// write as Base64, in archive order.
template <class Text, class Bytes>
void ForEachRun(const XmlArchiveText& archive, Text text, Bytes bytes) {
  size_t next = 0;
  for (const Base64Piece& b : archive.base64) {
    text(std::span<const std::string_view>(archive.pieces).subspan(next, b.before - next));
    next = b.before;
    bytes(b.bytes);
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
      [&text](std::span<const uint8_t> bytes) { Base64EncodeBytes(bytes, text); });
  return text;
}

void WriteXmlArchive(const XmlArchiveText& archive,
                     const std::function<void(std::span<const std::string_view>)>& write) {
  std::string chunk;
  ForEachRun(
      archive, [&write](std::span<const std::string_view> run) { write(run); },
      [&write, &chunk](std::span<const uint8_t> bytes) {
        for (size_t at = 0; at < bytes.size(); at += kChunkBytes) {
          chunk.clear();
          Base64EncodeBytes(bytes.subspan(at, std::min(kChunkBytes, bytes.size() - at)), chunk);
          const std::string_view text(chunk);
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
    const bool after_bytes = !archive.base64.empty() && archive.base64.back().before == archive.pieces.size();
    std::string_view* last = archive.pieces.empty() || after_bytes ? nullptr : &archive.pieces.back();
    if (last && last->data() + last->size() == text)
      *last = std::string_view(last->data(), last->size() + length);
    else
      archive.pieces.emplace_back(text, length);
  };
  add_text(0, head);
  for (const TextPiece& piece : objects.pieces) {
    if (piece.base64_of.empty())
      add_text(piece.offset, piece.length);
    else
      archive.base64.push_back(Base64Piece{archive.pieces.size(), piece.base64_of});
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
