#include "decode/XmlArchive.h"

#include <cstdint>

#include "decode/LargeText.h"
#include "decode/ObjectDecoder.h"
#include "scheme/Scheme.h"
#include "util/Console.h"
#include "util/Errors.h"
#include "util/Platform.h"
#include "util/XmlWriter.h"
#include "xom/Xom.h"

namespace quarvel {
namespace {

constexpr uint32_t kCurrentXomVersion = 0x2000000;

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
  if (version != kCurrentXomVersion) w.Attribute("Xver", static_cast<int64_t>(version >> 24));
  for (size_t i = 0; i < doc.Handle.Types.size(); ++i) {
    const XomTypeEntry& entry = doc.Handle.Types[i];
    const std::string name = scheme.ResolveTypeName(entry.Name());
    const SchemeType* type = scheme.FindSchemeType(name);
    if (!type || !type->has_xver)
      throw RunError("Error: Try read " + name + " type [" + std::to_string(i) + "]");
    w.Open(name, true);
    if (type->xver != static_cast<int64_t>(entry.Xver())) w.Attribute("Xver", static_cast<int64_t>(entry.Xver()));
    w.Close();
  }
  w.Close();
}

}  // namespace

std::string XmlArchiveText::Joined() const {
  std::string text;
  for (std::string_view piece : pieces) text += piece;
  return text;
}

XmlArchiveText BuildXmlArchive(TXom& doc, const Scheme& scheme, bool with_types) {
  XmlArchiveText archive;
  std::string& out = archive.buffer;
  ReserveLargeText(out, OutputEstimate(doc.FileSize));
  XmlWriter w(out);
  w.Declaration();
  w.Open("xomArchive");
  if (with_types) WriteTypes(w, doc, scheme);

  w.Open("xomObjects");
  doc.DecodedCount = 0;
  if (!doc.Root)
    throw RunError("Error: RootIndex " + std::to_string(doc.Handle.Header.RootIndex()) +
                   " names no loaded container");
  w.Splice({});  // ends the start tag; the decoder writes the object elements below it
  const size_t head = out.size();
  std::vector<std::pair<size_t, size_t>> spans = DecodeObjects(doc, scheme, *doc.Root, out);
  const size_t tail = out.size();
  w.Close();
  w.Close();

  // Views are taken only now: the buffer no longer moves.
  archive.pieces.reserve(spans.size() + 2);
  archive.pieces.emplace_back(out.data(), head);
  for (const auto& [offset, length] : spans) {
    std::string_view& last = archive.pieces.back();
    if (last.data() + last.size() == out.data() + offset)
      last = std::string_view(last.data(), last.size() + length);
    else
      archive.pieces.emplace_back(out.data() + offset, length);
  }
  std::string_view& last = archive.pieces.back();
  if (last.data() + last.size() == out.data() + tail)
    last = std::string_view(last.data(), last.size() + (out.size() - tail));
  else
    archive.pieces.emplace_back(out.data() + tail, out.size() - tail);

  const int64_t decoded = doc.DecodedCount;
  const int64_t containers = doc.SlotCount();
  if (decoded != containers)
    PrintLine(std::string(decoded > containers ? "Error" : "Warning") + ": Loaded " + std::to_string(decoded) +
              " of " + std::to_string(containers));
  return archive;
}

}  // namespace quarvel
