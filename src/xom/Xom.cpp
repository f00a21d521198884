// TXom: the document model, and the load and save of XOM files.
//
// File layout (all little-endian):
//   64-byte header: "MOIK", Version, 16 reserved, TypeCount, ContainerCount,
//                   RootIndex, 28 reserved
//   TypeCount × 64-byte type entries: "TYPE", Xver, Count, 4 reserved,
//                   16-byte GUID, 32-byte zero-padded name
//   16-byte GUID block ("GUID" + zeros), only when Version > 0x1000000
//   16-byte SCHM block ("SCHM", SchmValue, 8 zeros)
//   STRS block: "STRS", StringCount, StringDataSize, StringCount offsets
//                   (relative to the data area), the data area (UTF-8, each
//                   string followed by a zero byte; entry 0 is the empty text)
//   the containers, grouped by type in type-table order, each either
//   "CTNR" + 3-byte container header + field data, or field data alone.
// A container's length is stored nowhere: the boundary rules compute it, or
// it runs to the next "CTNR".
#include "xom/Xom.h"

#include <algorithm>
#include <cstring>

#include "util/ByteReader.h"
#include "util/Errors.h"
#include "platform/FileIO.h"
#include "platform/Platform.h"

namespace quarvel {

namespace {

constexpr uint32_t kGuidBlockFromVersion = 0x1000000;  // GUID block present above this
constexpr size_t kHeaderSize = 64;
constexpr size_t kTypeEntrySize = 64;
constexpr size_t kBlockSize = 16;

uint32_t Load32(const uint8_t* p) { return ByteReader::Load32(p); }
void Store32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

}  // namespace

// ---- Records ---------------------------------------------------------------

uint32_t XomHeader::Get(size_t off) const { return Load32(raw.data() + off); }
void XomHeader::Put(size_t off, uint32_t v) { Store32(raw.data() + off, v); }

uint32_t XomTypeEntry::Xver() const { return Load32(raw.data() + 4); }
void XomTypeEntry::SetXver(uint32_t v) { Store32(raw.data() + 4, v); }
int32_t XomTypeEntry::Count() const { return static_cast<int32_t>(Load32(raw.data() + 8)); }
void XomTypeEntry::SetCount(int32_t v) { Store32(raw.data() + 8, static_cast<uint32_t>(v)); }
void XomTypeEntry::SetGuid(const std::array<uint8_t, 16>& guid) { std::memcpy(raw.data() + 16, guid.data(), 16); }

std::string_view XomTypeEntry::Name() const {
  const char* name = reinterpret_cast<const char*>(raw.data() + 32);
  size_t len = 0;
  while (len < 32 && name[len] != 0) ++len;
  return std::string_view(name, len);
}

void XomTypeEntry::SetName(std::string_view name) {
  std::memset(raw.data() + 32, 0, 32);
  std::memcpy(raw.data() + 32, name.data(), std::min(name.size(), kTypeNameSignificant));
}

XomTypeEntry XomTypeEntry::Make(std::string_view name, uint32_t xver, const std::array<uint8_t, 16>& guid) {
  XomTypeEntry e;
  std::memcpy(e.raw.data(), "TYPE", 4);
  e.SetXver(xver);
  e.SetGuid(guid);
  e.SetName(name);
  return e;
}

uint32_t TXomHandle::SchmValue() const { return Load32(SchmBlock.data() + 4); }
void TXomHandle::SetSchmValue(uint32_t v) { Store32(SchmBlock.data() + 4, v); }

void TContainer::TakeData(ByteBuffer&& bytes) {
  Owned = std::move(bytes);
  Data = Owned.data();
  Size = static_cast<int32_t>(Owned.size());
}

std::string XomFileName(const std::string& path) { return ExtensionOf(path).empty() ? path + ".xom" : path; }

std::string ContainerPlace(int32_t index, std::string_view type_name) {
  return "XContainer[" + std::to_string(index) + "]: " + std::string(type_name);
}

// ---- Document ----------------------------------------------------------------

TXom::TXom() {
  SetDefaults();
  containers_.emplace_back();  // the placeholder in slot 0
}

void TXom::SetDefaults() {
  std::memcpy(Handle.Header.raw.data(), "MOIK", 4);
  Handle.Header.SetVersion(kDefaultXomVersion);
  Handle.GuidBlock.fill(0);
  std::memcpy(Handle.GuidBlock.data(), "GUID", 4);
  Handle.SchmBlock.fill(0);
  std::memcpy(Handle.SchmBlock.data(), "SCHM", 4);
  Handle.SetSchmValue(1);
  Handle.Types.clear();
  type_index_.clear();
  type_index_built_for_ = 0;
  Handle.Strings.Reset();
}

void TXom::AddType(const XomTypeEntry& entry) {
  Handle.Types.push_back(entry);
  Handle.Header.SetTypeCount(static_cast<uint32_t>(Handle.Types.size()));
}

std::optional<int> TXom::FindTypeIndex(std::string_view name) const {
  // The index is rebuilt when entries were added since it was last built; the
  // names are views into Types, which only grows (views stay valid as long as
  // the vector is not reallocated, so rebuild after every growth).
  if (type_index_built_for_ != Handle.Types.size() || (!Handle.Types.empty() && type_index_.empty())) {
    type_index_.clear();
    for (size_t i = 0; i < Handle.Types.size(); ++i)
      type_index_.try_emplace(SignificantTypeName(Handle.Types[i].Name()), static_cast<int>(i));
    type_index_built_for_ = Handle.Types.size();
  }
  auto it = type_index_.find(SignificantTypeName(name));
  if (it == type_index_.end()) return std::nullopt;
  return it->second;
}

const TContainer* TXom::Container(uint32_t k) const {
  if (k == 0 || k >= containers_.size()) return nullptr;
  return &containers_[k];
}

TContainer* TXom::Container(uint32_t k) {
  if (k == 0 || k >= containers_.size()) return nullptr;
  return &containers_[k];
}

// ---- Load --------------------------------------------------------------------

void TXom::LoadXomFileName(const std::string& path, Game game, Diagnostics& diagnostics) {
  Load(FileBuffer::Map(path), game, diagnostics);
}

void TXom::LoadXomBytes(std::vector<uint8_t> bytes, Game game, Diagnostics& diagnostics) {
  Load(FileBuffer::Take(std::move(bytes)), game, diagnostics);
}

void TXom::Load(FileBuffer file, Game game, Diagnostics& diagnostics) {
  FileData = std::move(file);
  FileSize = FileData.size();
  SetDefaults();
  LoadedCount = 0;
  // Unknown until the load gets there: a file cut short is fixed part to its end.
  StringTableAt = FileSize;
  ContainersAt = FileSize;
  Root = nullptr;
  containers_.clear();
  containers_.emplace_back();
  slot_count_ = 0;
  std::string_view fault;
  try {
    fault = LoadBody(game);
  } catch (const ReadError& e) {
    fault = e.Kind();
  }
  if (!fault.empty()) diagnostics.Error(ErrorText(ErrorKind::LoadFailed, {fault, std::to_string(LoadedCount)}));
  uint32_t root = Handle.Header.RootIndex();
  if (root >= 1 && root < containers_.size()) Root = &containers_[root];
}

std::string_view TXom::LoadBody(Game game) {
  ByteReader file(FileData.data(), FileSize);
  std::span<const uint8_t> header = file.Bytes(kHeaderSize);
  std::memcpy(Handle.Header.raw.data(), header.data(), kHeaderSize);
  slot_count_ = Handle.Header.ContainerCount();
  const std::vector<XTypes> xtypes = LoadTypeTable(file);
  const uint64_t area = LoadStringTable(file);
  return LoadContainers(area, xtypes, game);
}

std::vector<XTypes> TXom::LoadTypeTable(ByteReader& file) {
  const uint32_t type_count = Handle.Header.TypeCount();
  if (!file.Has(static_cast<uint64_t>(type_count) * kTypeEntrySize))
    throw ReadError("type table beyond end of file", file.Pos());
  Handle.Types.resize(type_count);
  std::vector<XTypes> xtypes(type_count, XNone);
  for (uint32_t i = 0; i < type_count; ++i) {
    std::memcpy(Handle.Types[i].raw.data(), file.Bytes(kTypeEntrySize).data(), kTypeEntrySize);
    if (auto t = TypeNameToXType(Handle.Types[i].Name())) xtypes[i] = *t;
  }
  return xtypes;
}

// Without a GUID block "STRS" follows the SCHM block directly; otherwise it
// comes 16 bytes later.
uint64_t TXom::LoadStringTable(ByteReader& file) {
  const size_t after_types = file.Pos();
  file.Seek(after_types + kBlockSize);
  if (!file.LookingAt("STRS")) file.Seek(after_types + 2 * kBlockSize);
  StringTableAt = file.Pos();
  file.Skip(4);
  const uint32_t string_count = file.U32();
  const uint32_t string_data_size = file.U32();
  Handle.StringCount = string_count;
  Handle.StringDataSize = string_data_size;
  if (!file.Has(static_cast<uint64_t>(string_count) * 4))
    throw ReadError("string table beyond end of file", file.Pos());
  const size_t offsets_at = file.Pos();
  const uint64_t data_at = offsets_at + static_cast<uint64_t>(string_count) * 4;
  for (uint32_t k = 1; k < string_count; ++k) {
    ByteReader offsets(FileData.data(), FileSize, offsets_at + size_t{k} * 4);
    uint64_t at = data_at + offsets.U32();
    if (at >= FileSize) throw ReadError("string beyond end of file", offsets_at + size_t{k} * 4);
    const uint8_t* begin = FileData.data() + at;
    // A string that runs to the end of the file ends there.
    const uint8_t* end = static_cast<const uint8_t*>(std::memchr(begin, 0, FileSize - at));
    if (!end) end = FileData.data() + FileSize;
    Handle.Strings.Append(std::string_view(reinterpret_cast<const char*>(begin), static_cast<size_t>(end - begin)));
  }
  return data_at + string_data_size;
}

// The containers from `area` on, in type-table order.
std::string_view TXom::LoadContainers(uint64_t area, const std::vector<XTypes>& xtypes, Game game) {
  const uint32_t container_count = Handle.Header.ContainerCount();
  ContainersAt = area;
  containers_.front().Data = area <= FileSize ? FileData.data() + area : nullptr;
  containers_.reserve(std::min<uint64_t>(container_count, FileSize + 1) + 1);
  uint64_t position = area;
  for (uint32_t i = 0; i < xtypes.size(); ++i) {
    const int32_t count = Handle.Types[i].Count();
    for (int32_t c = 0; c < count; ++c) {
      if (position > FileSize) throw ReadError("container beyond end of file", position);
      if (static_cast<uint32_t>(LoadedCount) >= container_count) return "more containers than ContainerCount";
      ByteReader at(FileData.data(), FileSize, static_cast<size_t>(position));
      const bool has_ctnr = at.LookingAt("CTNR");
      const size_t prefix = has_ctnr ? 4 : 0;
      bool scan_for_end = true;
      std::string name;
      size_t end = ReadContainerHead(static_cast<size_t>(position), xtypes[i], Handle.Types[i].Xver(), game,
                                     scan_for_end, name);

      ++LoadedCount;
      TContainer& container = containers_.emplace_back();
      container.Index = LoadedCount;
      container.Data = FileData.data() + position + prefix;
      container.XType = xtypes[i];
      container.HasCtnr = has_ctnr;
      container.Name = std::move(name);
      container.TypeIndex = static_cast<int32_t>(i);

      if (!scan_for_end) {
        container.Size = static_cast<int32_t>(end - position - prefix);
        position = end;
        continue;
      }
      bool reached_end = false;
      position = ScanForNextCtnr(static_cast<size_t>(position), has_ctnr, container.Size, reached_end);
      if (reached_end) return {};  // the last container runs to the end of the file
    }
  }
  return {};
}

// Ends a container at the next "CTNR" (searched from behind its own prefix),
// or at the end of the file. Returns where the next container starts.
size_t TXom::ScanForNextCtnr(size_t start, bool has_ctnr, int32_t& size, bool& reached_end) const {
  const size_t prefix = has_ctnr ? 4 : 0;
  const size_t from = start + prefix;
  const uint8_t* found = nullptr;
  if (from < FileSize) found = FindBytes(std::span<const uint8_t>(FileData.data() + from, FileSize - from), "CTNR");
  if (found) {
    size_t at = static_cast<size_t>(found - FileData.data());
    size = static_cast<int32_t>(at - start - prefix);
    return at;
  }
  reached_end = true;
  size = static_cast<int32_t>(FileSize - std::min(FileSize, from));
  return FileSize;
}

// ---- Save --------------------------------------------------------------------

// The fixed part: header, type table, GUID and SCHM blocks and the string
// table. The containers follow it in the file.
ByteBuffer TXom::WriteFixedPart() const {
  ByteBuffer out;
  const auto& strings = Handle.Strings;
  const uint32_t n = strings.Count();
  out.reserve(kHeaderSize + Handle.Types.size() * kTypeEntrySize + 64 + size_t{n} * 16);

  AppendBytes(out, Handle.Header.raw.data(), kHeaderSize);
  for (const XomTypeEntry& t : Handle.Types) AppendBytes(out, t.raw.data(), kTypeEntrySize);
  if (Handle.Header.Version() > kGuidBlockFromVersion) AppendBytes(out, Handle.GuidBlock.data(), kBlockSize);
  AppendBytes(out, Handle.SchmBlock.data(), kBlockSize);
  AppendBytes(out, "STRS", 4);
  const size_t counts_at = out.size();
  AppendU32(out, 0);
  AppendU32(out, 0);

  // String table: the data area lays the texts out in UTF-16 code-unit order,
  // while the offsets stay in entry order. Byte 0 of the data area is the
  // zero byte that serves entry 0. Every entry gets its own copy, so entries
  // that hold the same text (possible in a loaded file) keep their offsets.
  const size_t offsets_at = out.size();
  out.resize(out.size() + size_t{n} * 4, 0);
  const std::vector<uint32_t> order = strings.EntriesInTableOrder();
  const size_t data_at = out.size();
  out.push_back(0);
  for (uint32_t entry : order) {
    PutU32At(out, offsets_at + size_t{entry} * 4, static_cast<uint32_t>(out.size() - data_at));
    AppendBytes(out, strings.Get(entry));
    out.push_back(0);
  }
  PutU32At(out, counts_at, n);
  PutU32At(out, counts_at + 4, static_cast<uint32_t>(out.size() - data_at));
  return out;
}

// Calls `piece` for each run of bytes of the file, in order: the fixed part,
// then containers 1 onward, each as "CTNR" (when it has the prefix) and its
// bytes. Slot 0 is the placeholder and is not written.
template <typename PieceFn>
void TXom::ForEachPiece(const ByteBuffer& fixed_part, PieceFn piece) const {
  static constexpr char kCtnr[] = "CTNR";
  piece(std::string_view(reinterpret_cast<const char*>(fixed_part.data()), fixed_part.size()));
  for (size_t k = 1; k < containers_.size(); ++k) {
    const TContainer& c = containers_[k];
    if (c.HasCtnr) piece(std::string_view(kCtnr, 4));
    if (c.Size > 0 && c.Data)
      piece(std::string_view(reinterpret_cast<const char*>(c.Data), static_cast<size_t>(c.Size)));
  }
}

ByteBuffer TXom::SaveToBytes() const {
  ByteBuffer fixed_part = WriteFixedPart();
  ByteBuffer out;
  ForEachPiece(fixed_part, [&](std::string_view p) { AppendBytes(out, p); });
  return out;
}

void TXom::SaveToFile(const std::string& path) const {
  if (path.empty()) return;
  const std::string name = XomFileName(path);
  // The containers are written from where they are, in one gathered write,
  // without first copying the whole file into one buffer.
  ByteBuffer fixed_part = WriteFixedPart();
  std::vector<std::string_view> pieces;
  pieces.reserve(2 * containers_.size() + 1);
  ForEachPiece(fixed_part, [&](std::string_view p) { pieces.push_back(p); });
  WriteFileAtomic(name, std::span<const std::string_view>(pieces));
}

}  // namespace quarvel
