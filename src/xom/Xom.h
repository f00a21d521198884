// TXom: one XOM document in memory.
//
// A XOM file is a fixed part (header, type table, GUID and SCHM blocks, the
// string table) followed by the containers, one per object. A loaded document
// keeps the whole file in FileData and its containers point into it; a
// document built from an archive owns each container's bytes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "util/ByteWriter.h"
#include "util/Diagnostics.h"
#include "platform/FileBuffer.h"
#include "xom/Game.h"
#include "xom/StringTable.h"
#include "xom/XTypes.h"

namespace quarvel {

class ByteReader;

// The header's Version of a new document: the version the program writes
// unless an archive names another.
inline constexpr uint32_t kDefaultXomVersion = 0x2000000;
// An archive's "Xver" of its type list is the header Version's top byte
// (2 for 0x2000000).
constexpr uint32_t ArchiveXver(uint32_t header_version) { return header_version >> 24; }
constexpr uint32_t HeaderVersion(uint32_t archive_xver) { return archive_xver << 24; }

// The 64-byte file header, held as its byte image.
struct XomHeader {
  std::array<uint8_t, 64> raw{};

  uint32_t Version() const { return Get(4); }
  void SetVersion(uint32_t v) { Put(4, v); }
  uint32_t TypeCount() const { return Get(24); }
  void SetTypeCount(uint32_t v) { Put(24, v); }
  uint32_t ContainerCount() const { return Get(28); }
  void SetContainerCount(uint32_t v) { Put(28, v); }
  uint32_t RootIndex() const { return Get(32); }
  void SetRootIndex(uint32_t v) { Put(32, v); }

  uint32_t Get(size_t off) const;
  void Put(size_t off, uint32_t v);
};

// One 64-byte type table record, held as its byte image.
struct XomTypeEntry {
  std::array<uint8_t, 64> raw{};

  uint32_t Xver() const;
  void SetXver(uint32_t v);
  int32_t Count() const;
  void SetCount(int32_t v);
  // The 16-byte GUID as stored (32-bit, two 16-bit little-endian fields, 8 bytes).
  const uint8_t* Guid() const { return raw.data() + 16; }
  void SetGuid(const std::array<uint8_t, 16>& guid);
  // The characters before the first zero byte, at most 32.
  std::string_view Name() const;
  // Stores at most 31 characters, zero-padded.
  void SetName(std::string_view name);
  // "TYPE", version, count 0, GUID and name: a fresh entry.
  static XomTypeEntry Make(std::string_view name, uint32_t xver, const std::array<uint8_t, 16>& guid);
};

// The fixed part of the file.
// NOLINTBEGIN(readability-identifier-naming): a record of the XOM format, in its own names
struct TXomHandle {
  XomHeader Header;
  std::vector<XomTypeEntry> Types;
  std::array<uint8_t, 16> GuidBlock{};
  std::array<uint8_t, 16> SchmBlock{};  // bytes 4..7: SchmValue
  uint32_t StringCount = 0;
  uint32_t StringDataSize = 0;
  StringTable Strings;

  uint32_t SchmValue() const;
  void SetSchmValue(uint32_t v);
};
// NOLINTEND(readability-identifier-naming)

// One container: its bytes and bookkeeping.
// NOLINTBEGIN(readability-identifier-naming): a record of the XOM format, in its own names
struct TContainer {
  int32_t Index = 0;              // slot number (loaded) or creation number (encoded)
  const uint8_t* Data = nullptr;  // after the "CTNR" prefix, 3-byte header included
  int32_t Size = 0;               // bytes at Data
  bool HasCtnr = false;           // "CTNR" prefix and 3-byte container header present
  int32_t Zver = 0;               // container header version (encoder)
  XTypes XType = XNone;
  std::string Name;               // from the boundary rules, or the archive's "id"
  int32_t TypeIndex = 0;          // entry in Types (encoder)
  std::string XmlId;              // id of its XML element once decoded
  int32_t SortKey = 0;            // order within a type (encoder)
  ByteBuffer Owned;               // the bytes, when the container owns them

  bool OwnsData() const { return Data != nullptr && Data == Owned.data(); }
  // Where the field data begin: after the 3-byte header when there is one.
  const uint8_t* Content() const { return HasCtnr ? Data + 3 : Data; }
  // Takes `bytes` as the container's own data.
  void TakeData(ByteBuffer&& bytes);
};
// NOLINTEND(readability-identifier-naming)

class TXom {
 public:
  TXom();
  TXom(const TXom&) = delete;
  TXom& operator=(const TXom&) = delete;

  // --- File (load and save) ---

  // Reads the named file, cutting its containers by the rules of `game`.
  // An error inside the file is reported as the load's one line and what
  // was read is kept; a file that cannot be read throws IoError.
  void LoadXomFileName(const std::string& path, Game game, Diagnostics& diagnostics);
  // The same, from bytes already in memory (tests, fuzzing).
  void LoadXomBytes(std::vector<uint8_t> bytes, Game game, Diagnostics& diagnostics);
  // Writes the document to XomFileName(path). Does nothing for an empty name.
  void SaveToFile(const std::string& path) const;
  // The bytes SaveToFile writes.
  ByteBuffer SaveToBytes() const;
  void SetDefaults();

  // The rules that find where a container ends and what it is named
  // (the boundary rules). `start` is the container's first byte in FileData
  // (its "CTNR" when it has one). Returns the final read position, which is
  // the container's end when `scan_for_end` was cleared. Throws ReadError
  // when a rule would read outside the file.
  size_t ReadContainerHead(size_t start, XTypes type, uint32_t xver, Game game, bool& scan_for_end,
                           std::string& name) const;

  // --- Strings ---
  void WriteStringIndex(ByteBuffer& out, std::string_view utf8) { WriteVarInt(out, Handle.Strings.FindOrAdd(utf8)); }

  // --- Names ---
  // The first entry of Types whose name equals `name` in its first 31 characters.
  std::optional<int> FindTypeIndex(std::string_view name) const;
  // Appends a type entry and keeps TypeCount in step.
  void AddType(const XomTypeEntry& entry);

  // --- Containers ---
  // Slot k (1-based); nullptr for slot 0, empty slots and k beyond the list.
  const TContainer* Container(uint32_t k) const;
  TContainer* Container(uint32_t k);
  // Number of slots less the placeholder (the header's ContainerCount after a load).
  uint32_t SlotCount() const { return slot_count_; }
  // The containers in slot order; element 0 is the placeholder. Slots above
  // the last created container are not in this list.
  std::vector<TContainer>& Containers() { return containers_; }
  const std::vector<TContainer>& Containers() const { return containers_; }
  void SetSlotCount(uint32_t n) { slot_count_ = n; }

  // --- State ---
  // NOLINTBEGIN(readability-identifier-naming): a record of the XOM format, in its own names
  TXomHandle Handle;
  int32_t LoadedCount = 0;
  TContainer* Root = nullptr;
  FileBuffer FileData;  // the input file
  size_t FileSize = 0;  // its size in bytes
  // Where a loaded file's "STRS" block and first container begin.
  uint64_t StringTableAt = 0;
  uint64_t ContainersAt = 0;
  // NOLINTEND(readability-identifier-naming)

 private:
  void Load(FileBuffer file, Game game, Diagnostics& diagnostics);
  ByteBuffer WriteFixedPart() const;
  template <typename PieceFn>
  void ForEachPiece(const ByteBuffer& fixed_part, PieceFn piece) const;
  // Reads the file's parts in order. A read outside the file throws
  // ReadError; any other fault that ends the load early is returned (empty
  // for none). Both leave what was read so far.
  std::string_view LoadBody(Game game);
  // The parts LoadBody reads in turn, `file` at each part's start. The type
  // table gives each entry's catalogue type; the string table where the
  // containers begin.
  std::vector<XTypes> LoadTypeTable(ByteReader& file);
  uint64_t LoadStringTable(ByteReader& file);
  std::string_view LoadContainers(uint64_t area, const std::vector<XTypes>& xtypes, Game game);
  size_t ScanForNextCtnr(size_t start, bool has_ctnr, int32_t& size, bool& reached_end) const;

  std::vector<TContainer> containers_;
  uint32_t slot_count_ = 0;
  mutable std::unordered_map<std::string_view, int> type_index_;  // first 31 chars -> first entry
  mutable size_t type_index_built_for_ = 0;
};

// The name SaveToFile writes to: `path` with ".xom" appended when it has no
// extension.
std::string XomFileName(const std::string& path);

// "XContainer[<index>]: <type>", a container's place in messages.
std::string ContainerPlace(int32_t index, std::string_view type_name);

}  // namespace quarvel
