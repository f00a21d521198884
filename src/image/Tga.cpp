// TGA files: writing uncompressed true-colour images, and reading them as
// image editors save and show them.
//
// Layout: an 18-byte header, the image ID field (its length is byte 0), the
// colour map (when the colour-map type is 1), then the pixels, raw or as
// run-length packets. Bit 5 of the descriptor says the first stored row is
// the top one (else the bottom one), bit 4 that rows are stored right to
// left. A TGA 2.0 file ends in a 26-byte footer whose extension area may say
// that the alpha bytes hold no alpha.
//
// The files this program writes (type 2, descriptor 0, no ID field) read as
// they always have: 32-bit pixels keep their alpha bytes although the
// descriptor declares no alpha bits, since that is how they were written.
#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "image/Bitmap32.h"
#include "image/FilePixels.h"
#include "image/KeptTexture.h"
#include "util/ByteReader.h"

namespace quarvel {

namespace {

constexpr size_t kTgaHeaderSize = 18;
constexpr uint8_t kTgaUncompressedTrueColour = 2;
constexpr uint8_t kTgaRunLengthBit = 8;  // type 9, 10, 11: the run-length forms of 1, 2, 3
constexpr uint8_t kTgaColourMapped = 1;
constexpr uint8_t kTgaTrueColour = 2;
constexpr uint8_t kTgaGrey = 3;
constexpr uint8_t kDescriptorTopToBottom = 0x20;
constexpr uint8_t kDescriptorRightToLeft = 0x10;
constexpr uint8_t kDescriptorAlphaBits = 0x0F;

// TGA 2.0 footer: extension-area offset, developer-area offset, signature.
constexpr size_t kTgaFooterSize = 26;
constexpr std::array<uint8_t, 18> kTgaSignature = {'T', 'R', 'U', 'E', 'V', 'I', 'S', 'I', 'O',
                                                   'N', '-', 'X', 'F', 'I', 'L', 'E', '.', 0};
constexpr size_t kExtensionAreaSize = 495;
constexpr size_t kExtensionAttributesType = 494;
constexpr uint8_t kAttributesNoAlpha = 0;

constexpr const char* kTgaAdvice = "save it as a 24- or 32-bit TGA (uncompressed or RLE) or as PNG";

// How one stored value becomes a pixel 0xAARRGGBB.
enum class TgaValue { Bgr555, Bgra5551, Bgr, Bgra, Grey, GreyAlpha, Index };

struct TgaForm {
  TgaValue value = TgaValue::Bgra;
  int32_t bytes = 4;  // per stored value
  bool run_length = false;
  // Colour-mapped images: the map, and the index of its first entry.
  std::vector<uint32_t> palette;
  uint32_t first_index = 0;
};

uint32_t Opaque(uint32_t rgb) { return rgb | 0xFF000000u; }

uint32_t From555(uint32_t v, bool alpha_bit) {
  const uint32_t rgb = (uint32_t{ScaleChannel((v >> 10) & 31, 31)} << 16) |
                       (uint32_t{ScaleChannel((v >> 5) & 31, 31)} << 8) | ScaleChannel(v & 31, 31);
  return rgb | (!alpha_bit || (v & 0x8000) ? 0xFF000000u : 0u);
}

uint32_t Decode(const TgaForm& form, const uint8_t* p) {
  switch (form.value) {
    case TgaValue::Bgr555: return From555(p[0] | (p[1] << 8), false);
    case TgaValue::Bgra5551: return From555(p[0] | (p[1] << 8), true);
    case TgaValue::Bgr: return Opaque(p[0] | (p[1] << 8) | (uint32_t{p[2]} << 16));
    case TgaValue::Bgra: return ByteReader::Load32(p);
    case TgaValue::Grey: return Opaque(p[0] * 0x010101u);
    case TgaValue::GreyAlpha: return p[0] * 0x010101u | (uint32_t{p[1]} << 24);
    case TgaValue::Index: {
      // An index outside the map gives a zero pixel, like a byte the file lacks.
      const uint32_t index = (form.bytes == 1 ? p[0] : p[0] | (p[1] << 8)) - form.first_index;
      return index < form.palette.size() ? form.palette[index] : 0;
    }
  }
  return 0;
}

// One value of a run-length packet; the file must hold it.
uint32_t ReadValue(ByteReader& in, const TgaForm& form) {
  if (!in.Has(static_cast<uint64_t>(form.bytes))) throw PictureCutOff("its run-length pixel data end inside a pixel");
  return Decode(form, in.Bytes(static_cast<uint64_t>(form.bytes)).data());
}

// One row of raw values; the caller has checked that the file holds them.
void ReadRawRow(ByteReader& in, const TgaForm& form, uint32_t* row, int32_t width) {
  if (form.value == TgaValue::Bgr || form.value == TgaValue::Bgra)
    return file_pixels::ReadRow(in, row, static_cast<size_t>(width), form.bytes);
  const uint64_t row_bytes = static_cast<uint64_t>(width) * static_cast<uint64_t>(form.bytes);
  const uint8_t* src = in.Bytes(row_bytes).data();
  for (int32_t x = 0; x < width; ++x, src += form.bytes) row[x] = Decode(form, src);
}

// The value kind of a true-colour pixel or colour-map entry of `depth` bits;
// 16-bit values carry an alpha bit when the descriptor declares one.
std::optional<TgaValue> TrueColourValue(uint8_t depth, uint8_t alpha_bits) {
  switch (depth) {
    case 15: return TgaValue::Bgr555;
    case 16: return alpha_bits > 0 ? TgaValue::Bgra5551 : TgaValue::Bgr555;
    case 24: return TgaValue::Bgr;
    case 32: return TgaValue::Bgra;
    default: return std::nullopt;
  }
}

struct TgaHeader {
  uint8_t id_length = 0;
  uint8_t colour_map_type = 0;
  uint8_t image_type = 0;
  uint16_t map_first = 0;
  uint16_t map_length = 0;
  uint8_t map_entry_bits = 0;
  uint16_t width = 0;
  uint16_t height = 0;
  uint8_t depth = 0;
  uint8_t descriptor = 0;
};

TgaHeader ReadHeader(ByteReader& in) {
  TgaHeader h;
  h.id_length = in.U8();
  h.colour_map_type = in.U8();
  h.image_type = in.U8();
  h.map_first = in.U16();
  h.map_length = in.U16();
  h.map_entry_bits = in.U8();
  in.Skip(4);  // x and y origin
  h.width = in.U16();
  h.height = in.U16();
  h.depth = in.U8();
  h.descriptor = in.U8();
  return h;
}

// The pixel form of the header; throws PictureFormError for forms that are
// not read.
TgaForm FormOf(const TgaHeader& h) {
  TgaForm form;
  const uint8_t alpha_bits = h.descriptor & kDescriptorAlphaBits;
  form.run_length = (h.image_type & kTgaRunLengthBit) != 0;
  const uint8_t base_type = h.image_type & ~kTgaRunLengthBit;
  if (h.image_type == 0) throw PictureFormError("a TGA without image data (image type 0)", kTgaAdvice);
  if (base_type == kTgaTrueColour) {
    const std::optional<TgaValue> value = TrueColourValue(h.depth, alpha_bits);
    if (!value) throw PictureFormError(ABits(h.depth) + " true-colour TGA", kTgaAdvice);
    form.value = *value;
  } else if (base_type == kTgaGrey) {
    if (h.depth != 8 && h.depth != 16) throw PictureFormError(ABits(h.depth) + " grey TGA", kTgaAdvice);
    form.value = h.depth == 8 ? TgaValue::Grey : TgaValue::GreyAlpha;
  } else if (base_type == kTgaColourMapped) {
    if (h.colour_map_type != 1) throw PictureFormError("a colour-mapped TGA without a colour map", kTgaAdvice);
    if (h.depth != 8 && h.depth != 16)
      throw PictureFormError("a colour-mapped TGA with " + Bits(h.depth) + " indices", kTgaAdvice);
    if (!TrueColourValue(h.map_entry_bits, 0))
      throw PictureFormError("a colour-mapped TGA with " + Bits(h.map_entry_bits) + " colour-map entries",
                             kTgaAdvice);
    form.value = TgaValue::Index;
  } else {
    throw PictureFormError("a TGA of image type " + std::to_string(h.image_type), kTgaAdvice);
  }
  form.bytes = (h.depth + 7) / 8;
  return form;
}

// Reads the colour map (colour-mapped images) or skips it (a map beside
// true-colour pixels is not used).
void ReadColourMap(ByteReader& in, const TgaHeader& h, TgaForm& form) {
  if (h.colour_map_type != 1) return;
  const uint64_t entry_bytes = (h.map_entry_bits + 7u) / 8u;
  if (!in.Has(entry_bytes * h.map_length)) throw PictureCutOff("the file ends inside its colour map");
  if (form.value != TgaValue::Index) {
    in.Skip(entry_bytes * h.map_length);
    return;
  }
  TgaForm entry_form;
  entry_form.value = *TrueColourValue(h.map_entry_bits, h.descriptor & kDescriptorAlphaBits);
  entry_form.bytes = static_cast<int32_t>(entry_bytes);
  form.palette.resize(h.map_length);
  for (uint32_t& colour : form.palette) colour = Decode(entry_form, in.Bytes(entry_bytes).data());
  form.first_index = h.map_first;
}

// True when a TGA 2.0 extension area says the alpha bytes hold no alpha
// (attributes type 0). Files without the footer, or whose extension area lies
// outside the file, say nothing.
bool ExtensionSaysNoAlpha(std::span<const uint8_t> file) {
  if (file.size() < kTgaHeaderSize + kTgaFooterSize) return false;
  ByteReader in(file);
  in.Seek(file.size() - kTgaFooterSize);
  const uint32_t extension_offset = in.U32();
  in.Skip(4);
  const std::span<const uint8_t> signature = in.Bytes(kTgaSignature.size());
  if (!std::equal(signature.begin(), signature.end(), kTgaSignature.begin())) return false;
  if (extension_offset < kTgaHeaderSize ||
      uint64_t{extension_offset} + kExtensionAreaSize > file.size() - kTgaFooterSize)
    return false;
  in.Seek(extension_offset);
  if (in.U16() < kExtensionAreaSize) return false;
  in.Seek(extension_offset + kExtensionAttributesType);
  return in.U8() == kAttributesNoAlpha;
}

// Run-length packets: a header byte p, then p + 1 raw values (p < 128) or
// one value for p - 127 pixels. Packets run on across row ends; decoding
// stops at the last pixel, even inside a packet. A file that ends before the
// last pixel is cut off.
template <typename StoredRow>
void ReadRunLength(ByteReader& in, const TgaForm& form, int32_t width, int32_t height, StoredRow stored_row) {
  const uint64_t total = uint64_t{static_cast<uint32_t>(width)} * static_cast<uint32_t>(height);
  uint64_t stored = 0;
  int32_t x = 0;
  int32_t r = 0;
  uint32_t* row = stored_row(0);
  auto store = [&](uint32_t pixel, uint64_t count) {
    for (; count > 0 && stored < total; --count, ++stored) {
      if (x == width) {
        x = 0;
        row = stored_row(++r);
      }
      row[x++] = pixel;
    }
  };
  while (stored < total) {
    if (in.AtEnd())
      throw PictureCutOff("its run-length pixel data end after " + std::to_string(stored) + " of " +
                          std::to_string(total) + " pixels");
    const uint8_t packet = in.U8();
    if (packet < 128) {
      for (int i = 0; i <= packet && stored < total; ++i) store(ReadValue(in, form), 1);
    } else {
      store(ReadValue(in, form), packet - 127u);
    }
  }
}

}  // namespace

void TBitmap32::SaveToTga(ByteBuffer& out, int32_t bits_per_pixel) const {
  const int32_t bytes_per_pixel = file_pixels::FileBytesPerPixel(bits_per_pixel);
  if (Width() > std::numeric_limits<uint16_t>::max() || Height() > std::numeric_limits<uint16_t>::max())
    throw std::length_error("image of " + std::to_string(Width()) + " x " + std::to_string(Height()) +
                            " pixels is too large for a TGA file");
  AppendU8(out, 0);  // no image ID
  AppendU8(out, 0);  // no colour map
  AppendU8(out, kTgaUncompressedTrueColour);
  for (int i = 0; i < 5; ++i) AppendU8(out, 0);  // colour-map fields (no colour map)
  AppendU16(out, 0);                              // x origin
  AppendU16(out, 0);                              // y origin
  AppendU16(out, static_cast<uint16_t>(Width()));
  AppendU16(out, static_cast<uint16_t>(Height()));
  AppendU8(out, static_cast<uint8_t>(bits_per_pixel));
  AppendU8(out, 0);  // descriptor: origin bottom left, no alpha bits declared (also for 32 bits)
  for (int32_t y = Height() - 1; y >= 0; --y)
    file_pixels::WriteRow(out, RowAddress(y), static_cast<size_t>(Width()), bytes_per_pixel);
}

void TBitmap32::LoadFromTga(std::span<const uint8_t> file) {
  if (file.size() < kTgaHeaderSize)
    throw PictureCutOff("the file ends inside its " + std::to_string(kTgaHeaderSize) + "-byte header");
  ByteReader in(file);
  const TgaHeader h = ReadHeader(in);
  TgaForm form = FormOf(h);
  if (!in.Has(h.id_length)) throw PictureCutOff("the file ends inside its image ID field");
  in.Skip(h.id_length);
  ReadColourMap(in, h, form);
  const uint64_t pixel_count = uint64_t{h.width} * h.height;
  if (!form.run_length && !in.Has(pixel_count * static_cast<uint64_t>(form.bytes)))
    throw PictureCutOff("its pixels need " + std::to_string(pixel_count * static_cast<uint64_t>(form.bytes)) +
                        " bytes after the header, the file has " + std::to_string(in.Remaining()));
  // A run packet of 1 + b bytes stands for up to 128 pixels: a file far too
  // small for its size is refused before the picture is allocated.
  if (form.run_length && pixel_count > in.Remaining() * 128)
    throw PictureCutOff("its " + std::to_string(pixel_count) + " pixels cannot fit the " +
                        std::to_string(in.Remaining()) + " bytes of run-length data it has");
  if (!FitsPictureLimits(h.width, h.height)) return SetSize(0, 0);
  SetSize(h.width, h.height);
  if (h.width == 0 || h.height == 0) return;

  // Rows are read in file order: r = 0 is the first stored row.
  const bool top_first = (h.descriptor & kDescriptorTopToBottom) != 0;
  auto stored_row = [&](int32_t r) { return RowAddress(top_first ? r : h.height - 1 - r); };
  if (form.run_length)
    ReadRunLength(in, form, h.width, h.height, stored_row);
  else
    for (int32_t r = 0; r < h.height; ++r) ReadRawRow(in, form, stored_row(r), h.width);

  if (h.descriptor & kDescriptorRightToLeft)
    for (int32_t y = 0; y < h.height; ++y) std::reverse(RowAddress(y), RowAddress(y) + h.width);
  if (ExtensionSaysNoAlpha(file)) {
    uint32_t* pixels = Pixels();
    const size_t count = static_cast<size_t>(LevelSize(0).Pixels());
    for (size_t i = 0; i < count; ++i) pixels[i] |= 0xFF000000u;
  }
}

// ---- The kept texture bytes ----
//
// A TGA 2.0 developer area: fields anywhere between the pixels and the
// footer, listed in a directory (a 16-bit count, then per field a 16-bit tag,
// a 32-bit offset and a 32-bit size); the footer's second word is the
// directory's offset. Tags up to 32767 are free for any developer's use.

namespace {

constexpr uint16_t kKeptTag = 0x5156;  // "QV"

}  // namespace

void AddKeptToTga(ByteBuffer& tga, std::span<const uint8_t> record) {
  const uint64_t record_at = tga.size();
  const uint64_t directory_at = record_at + record.size();
  if (directory_at + 12 + kTgaFooterSize > std::numeric_limits<uint32_t>::max())
    throw std::length_error("the texture's bytes do not fit a TGA file");
  AppendBytes(tga, record.data(), record.size());
  AppendU16(tga, 1);
  AppendU16(tga, kKeptTag);
  AppendU32(tga, static_cast<uint32_t>(record_at));
  AppendU32(tga, static_cast<uint32_t>(record.size()));
  AppendU32(tga, 0);  // no extension area
  AppendU32(tga, static_cast<uint32_t>(directory_at));
  AppendBytes(tga, kTgaSignature.data(), kTgaSignature.size());
}

std::optional<std::span<const uint8_t>> FindKeptInTga(std::span<const uint8_t> file) {
  if (file.size() < kTgaHeaderSize + kTgaFooterSize) return std::nullopt;
  ByteReader in(file);
  in.Seek(file.size() - kTgaFooterSize + 4);
  const uint32_t directory_at = in.U32();
  const std::span<const uint8_t> signature = in.Bytes(kTgaSignature.size());
  if (!std::equal(signature.begin(), signature.end(), kTgaSignature.begin())) return std::nullopt;
  if (directory_at < kTgaHeaderSize || directory_at >= file.size() - kTgaFooterSize) return std::nullopt;
  in.Seek(directory_at);
  if (!in.Has(2)) return std::nullopt;
  for (uint16_t fields = in.U16(); fields > 0 && in.Has(10); --fields) {
    const uint16_t tag = in.U16();
    const uint32_t at = in.U32();
    const uint32_t size = in.U32();
    if (tag != kKeptTag) continue;
    if (uint64_t{at} + size > file.size()) return std::nullopt;
    return file.subspan(at, size);
  }
  return std::nullopt;
}

}  // namespace quarvel
