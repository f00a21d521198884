/*
 * Turns kept texture bytes into a flat record and back, and routes that record to the picture
 * format that carries it. On the way out, KeptRecord serialises and AddKept passes the result to
 * the writer for that kind; on the way back, FindKept locates the record and ReadKeptRecord parses
 * it. Parsing does not compare the record with a texture or a picture: that takes Fits and a
 * PixelDigest of the loaded pixels. A parsed record only views the bytes it was read from, so that
 * buffer must outlive it.
 */
#include "image/KeptTexture.h"

#include <zlib.h>

#include <bit>
#include <cstring>

#include "util/ByteReader.h"

namespace quarvel {

namespace {

constexpr char kKeptMagic[5] = "QVTX";
constexpr uint8_t kKeptVersion = 1;
// Magic, four one-byte fields, width, height, digest and byte count: 32 bytes.
constexpr size_t kKeptHeaderBytes = 4 + 4 + 4 + 4 + 8 + 8;

// The digest reads the pixels' bytes as they lie in memory; pictures move
// between systems, so it is defined on the little-endian order alone.
static_assert(std::endian::native == std::endian::little, "the pixel digest is defined on little-endian pixels");

}  // namespace

bool KeptTexture::Fits(const TextureFormat& texture, int64_t texture_width, int64_t texture_height,
                       int32_t chain_levels) const {
  if (format != texture.number || width != texture_width || height != texture_height || levels != chain_levels)
    return false;
  if (first_level < 0 || first_level >= levels) return false;
  // The bytes must be exactly the levels from first_level on.
  const std::optional<uint64_t> all = ChainBytes(texture, width, height, levels);
  // An 8 x 8 DXT1 chain of 4 levels takes 32 + 8 + 8 + 8 = 56 bytes; with first_level 1, the
  // record must hold 56 - 32 = 24.
  const std::optional<uint64_t> before =
      first_level == 0 ? std::optional<uint64_t>(0) : ChainBytes(texture, width, height, first_level);
  return all && before && *all - *before == bytes.size();
}

// Level sizes do not enter the digest; Fits compares those.
uint64_t PixelDigest(const TBitmap32& bitmap) {
  uLong crc = crc32_z(0, nullptr, 0);
  uLong adler = adler32_z(0, nullptr, 0);
  for (int32_t level = 0; level < bitmap.LevelCount(); ++level) {
    const auto* bytes = reinterpret_cast<const Bytef*>(bitmap.LevelPixels(level));
    const size_t count = static_cast<size_t>(bitmap.LevelSize(level).Pixels()) * sizeof(uint32_t);
    // zlib restarts a checksum when handed a null pointer, so an empty level must not reach the
    // calls below.
    if (count == 0) continue;
    crc = crc32_z(crc, bytes, count);
    adler = adler32_z(adler, bytes, count);
  }
  return (static_cast<uint64_t>(crc & 0xFFFFFFFFu) << 32) | (adler & 0xFFFFFFFFu);
}

ByteBuffer KeptRecord(const KeptTexture& kept) {
  ByteBuffer out;
  out.reserve(kKeptHeaderBytes + kept.bytes.size());
  AppendBytes(out, kKeptMagic, 4);
  AppendU8(out, kKeptVersion);
  AppendU8(out, static_cast<uint8_t>(kept.format));
  AppendU8(out, static_cast<uint8_t>(kept.first_level));
  AppendU8(out, static_cast<uint8_t>(kept.levels));
  AppendU32(out, static_cast<uint32_t>(kept.width));
  AppendU32(out, static_cast<uint32_t>(kept.height));
  // Low half first, which keeps the eight bytes little-endian as ReadKeptRecord expects.
  AppendU32(out, static_cast<uint32_t>(kept.digest));
  AppendU32(out, static_cast<uint32_t>(kept.digest >> 32));
  AppendU32(out, static_cast<uint32_t>(kept.bytes.size()));
  AppendU32(out, static_cast<uint32_t>(static_cast<uint64_t>(kept.bytes.size()) >> 32));
  AppendBytes(out, kept.bytes.data(), kept.bytes.size());
  return out;
}

std::optional<KeptTexture> ReadKeptRecord(std::span<const uint8_t> bytes) {
  ByteReader in(bytes);
  if (!in.LookingAt(kKeptMagic) || !in.Has(kKeptHeaderBytes)) return std::nullopt;
  in.Skip(4);
  if (in.U8() != kKeptVersion) return std::nullopt;
  KeptTexture kept;
  kept.format = in.U8();
  kept.first_level = in.U8();
  kept.levels = in.U8();
  // Dropping the top bit keeps the side from turning negative.
  kept.width = static_cast<int32_t>(in.U32() & 0x7FFFFFFFu);
  kept.height = static_cast<int32_t>(in.U32() & 0x7FFFFFFFu);
  kept.digest = in.U32();
  kept.digest |= static_cast<uint64_t>(in.U32()) << 32;
  uint64_t count = in.U32();
  count |= static_cast<uint64_t>(in.U32()) << 32;
  // The count comes from the file, so it is checked against what remains; bytes after the record
  // are ignored.
  if (!in.Has(count)) return std::nullopt;
  kept.bytes = in.Bytes(count);
  return kept;
}

std::optional<KeptTexture> FindKept(std::string_view kind, std::span<const uint8_t> file) {
  std::optional<std::span<const uint8_t>> record;
  if (kind == "png")
    record = FindKeptInPng(file);
  else if (kind == "tga")
    record = FindKeptInTga(file);
  else if (kind == "dds")
    record = FindKeptInDds(file);
  if (!record) return std::nullopt;
  return ReadKeptRecord(*record);
}

void AddKept(std::string_view kind, ByteBuffer& file, const KeptTexture& kept) {
  const ByteBuffer record = KeptRecord(kept);
  // Kinds are matched in lower case, and whatever is neither png nor tga is written as DDS.
  if (kind == "png")
    AddKeptToPng(file, record);
  else if (kind == "tga")
    AddKeptToTga(file, record);
  else
    AddKeptToDds(file, record);
}

}  // namespace quarvel
