#include "frontend/Verify.h"

#include <algorithm>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "decode/ObjectDecoder.h"
#include "decode/XmlArchive.h"
#include "encode/ArchiveReader.h"
#include "encode/Assembly.h"
#include "util/ByteReader.h"
#include "util/ByteWriter.h"
#include "util/Diagnostics.h"
#include "util/Errors.h"
#include "platform/FileIO.h"
#include "xom/Xom.h"

namespace quarvel {

namespace {

// The archive text converted back as the XML-to-XOM run converts a file:
// the same reader, the same assembly with default options, messages dropped.
ByteBuffer ConvertBack(const std::string& archive_path, const XmlArchiveText& archive, const Scheme& scheme) {
  auto parsed = std::make_unique<Archive>();
  {
    const std::string text = archive.Joined();
    ParseArchive(archive_path, reinterpret_cast<const uint8_t*>(text.data()), text.size(), *parsed);
  }
  if (!parsed->Outline().objects) throw RunError(ErrorKind::ObjectsNotFound, {FileNamePart(archive_path)});
  TXom back;
  SilentDiagnostics quiet;
  BuildFromXml(back, *parsed, scheme, EncodeOptions{}, quiet);
  parsed.reset();
  return back.SaveToBytes();
}

uint64_t StartOf(const TXom& doc, const TContainer& c) {
  return static_cast<uint64_t>(c.Data - doc.FileData.data()) - (c.HasCtnr ? 4 : 0);
}

std::vector<uint8_t> DecodedSlots(const TXom& doc, const FieldTrace& trace) {
  std::vector<uint8_t> decoded(doc.Containers().size(), 0);
  for (const FieldTrace::Mark& m : trace.marks)
    if (m.container > 0 && static_cast<size_t>(m.container) < decoded.size()) decoded[m.container] = 1;
  return decoded;
}

// The part of container `c` that holds byte `offset` of the file.
std::string PartOfContainer(const TXom& doc, const TContainer& c, const FieldTrace& trace, uint64_t offset) {
  const uint64_t from_start = offset - StartOf(doc, c);
  const uint64_t prefix = c.HasCtnr ? 4 : 0;
  if (from_start < prefix) return "CTNR";
  const uint64_t from_data = from_start - prefix;
  if (c.HasCtnr && from_data < 3) return "container header";
  // The last mark of this container at or before the offset; marks of one
  // container rise in offset, and the end mark comes after the field marks.
  const FieldTrace::Mark* found = nullptr;
  bool decoded = false;
  for (const FieldTrace::Mark& m : trace.marks) {
    if (m.container != c.Index) continue;
    decoded = true;
    if (m.offset <= from_data) found = &m;
  }
  if (!decoded) return "field data";
  if (!found) return "container header";  // before the first field: the header's bytes
  return found->field.empty() ? std::string("end of container") : std::string(found->field);
}

std::string ContainerLine(const TXom& doc, const Scheme& scheme, const TContainer& c, bool decoded) {
  const std::string_view type = ContainerElementType(doc, scheme, c).second;
  return "container " + std::to_string(c.Index) + " " + std::string(type) + " (id \"" + (decoded ? c.XmlId : "") +
         "\"), ";
}

std::string DiffersLine(const std::string& name, uint64_t offset, const std::string& place) {
  return "Verify: " + name + " differs from its round trip at byte " + std::to_string(offset) + ": " + place + ".";
}

// The container that holds byte `offset` of the file, or null when the
// byte lies in another part of the file, which `part` then names.
const TContainer* ContainerHolding(const TXom& doc, uint64_t offset, std::string& part) {
  if (offset >= doc.FileSize) return part = "end of file", nullptr;
  if (offset < doc.StringTableAt) return part = "type table", nullptr;
  if (offset < doc.ContainersAt) return part = "string table", nullptr;
  // The loaded containers lie one after the other in slot order: the last
  // one that starts at or before the offset holds it, unless it ends before.
  const std::vector<TContainer>& slots = doc.Containers();
  if (slots.size() < 2) return part = "after the last container", nullptr;
  auto after = std::upper_bound(slots.begin() + 1, slots.end(), offset,
                                [&](uint64_t at, const TContainer& c) { return at < StartOf(doc, c); });
  if (after == slots.begin() + 1) return part = "string table", nullptr;
  const TContainer& c = *(after - 1);
  const uint64_t end = StartOf(doc, c) + (c.HasCtnr ? 4 : 0) + static_cast<uint64_t>(std::max(c.Size, 0));
  if (offset >= end && after == slots.end()) return part = "after the last container", nullptr;
  return &c;
}

// What holds byte `offset`, for grouping: the container's type or the part
// of the file.
std::string GroupOfByte(const TXom& doc, const Scheme& scheme, uint64_t offset) {
  std::string part;
  const TContainer* c = ContainerHolding(doc, offset, part);
  return c ? std::string(ContainerElementType(doc, scheme, *c).second) : part;
}

}  // namespace

std::string PlaceOfByte(const TXom& doc, const Scheme& scheme, const FieldTrace& trace, uint64_t offset) {
  std::string part;
  const TContainer* c = ContainerHolding(doc, offset, part);
  if (!c) return part;
  const std::vector<uint8_t> decoded = DecodedSlots(doc, trace);
  return ContainerLine(doc, scheme, *c, decoded[static_cast<size_t>(c->Index)] != 0) +
         PartOfContainer(doc, *c, trace, offset);
}

VerifyOutcome VerifyRoundTrip(const std::string& name, const std::string& archive_path, const TXom& doc,
                              const XmlArchiveText& archive, const Scheme& scheme, const FieldTrace& trace) {
  ByteBuffer back;
  try {
    back = ConvertBack(archive_path, archive, scheme);
  } catch (const RunError& e) {
    return VerifyOutcome{false, "Verify: " + name + " does not convert back: " + e.what(), "does not convert back"};
  } catch (const IoError& e) {
    return VerifyOutcome{false, "Verify: " + name + " does not convert back: " + e.what(), "does not convert back"};
  }

  ByteReader input(doc.FileData.data(), doc.FileSize);
  const std::span<const uint8_t> original = input.Bytes(doc.FileSize);
  const size_t common = std::min(original.size(), back.size());
  const auto [at, unused] = std::mismatch(original.begin(), original.begin() + common, back.begin());
  const uint64_t offset = static_cast<uint64_t>(at - original.begin());
  if (offset == common && original.size() == back.size())
    return VerifyOutcome{true, "Verify: " + name + " converts back byte for byte.", ""};

  // A container the archive lacks explains the differences before it.
  const std::vector<uint8_t> decoded = DecodedSlots(doc, trace);
  const std::vector<TContainer>& slots = doc.Containers();
  for (size_t k = 1; k < slots.size(); ++k) {
    if (decoded[k]) continue;
    const TContainer& c = slots[k];
    const uint64_t start = StartOf(doc, c);
    const std::string place = ContainerLine(doc, scheme, c, false) + PartOfContainer(doc, c, trace, start);
    return VerifyOutcome{false, DiffersLine(name, start, place),
                         std::string(ContainerElementType(doc, scheme, c).second)};
  }
  return VerifyOutcome{false, DiffersLine(name, offset, PlaceOfByte(doc, scheme, trace, offset)),
                       GroupOfByte(doc, scheme, offset)};
}

}  // namespace quarvel
