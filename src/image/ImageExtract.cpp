// Extraction: the pixel data of an "XImage" object become a picture or "bin"
// file whose path the archive holds in place of the Base64 text.
#include <algorithm>
#include <limits>
#include <stdexcept>

#include "util/Base64.h"
#include "image/Bitmap32.h"
#include "image/DdsTexture.h"
#include "image/KeptTexture.h"
#include "image/TextureFormat.h"
#include "image/ImageSettings.h"
#include "image/ImageTransfer.h"
#include "util/Errors.h"
#include "util/AsciiText.h"
#include "platform/FileIO.h"
#include "platform/Platform.h"

namespace quarvel {

namespace {

// Characters no file name may hold on the systems these archives travel to.
bool UnfitForFileName(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  if (u < 0x20 || u == 0x7F) return true;
  switch (c) {
    case '/': case '\\': case ':': case '*': case '?': case '"': case '<': case '>': case '|':
      return true;
    default:
      return false;
  }
}

// A text that names exactly one file inside the image directory: every
// character a file name cannot hold (path separators among them) and every
// ".." become "_". Ids come from container names, so a crafted file could
// otherwise send an image anywhere.
std::string SafeFileName(std::string_view text) {
  std::string safe;
  safe.reserve(text.size() + 1);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '.' && i + 1 < text.size() && text[i + 1] == '.') {
      safe += '_';
      ++i;
    } else {
      safe += UnfitForFileName(text[i]) ? '_' : text[i];
    }
  }
  if (safe.empty()) safe = "_";
  return safe;
}

// File systems take names of at most 255 bytes (or UTF-16 units); the
// stem is cut well below that, leaving room for a number and an extension.
constexpr size_t kMaxFileStemBytes = 120;

// `stem` cut to at most kMaxFileStemBytes bytes, never inside a UTF-8
// sequence (continuation bytes are 10xxxxxx).
std::string CutFileStem(std::string stem) {
  if (stem.size() <= kMaxFileStemBytes) return stem;
  size_t cut = kMaxFileStemBytes;
  while (cut > 0 && (static_cast<unsigned char>(stem[cut]) & 0xC0) == 0x80) --cut;
  stem.resize(cut > 0 ? cut : kMaxFileStemBytes);  // no character start at all: not UTF-8, cut anywhere
  return stem;
}

// The first level a PNG or TGA picture of the texture (its top level) would
// not give back: 0 when the top level itself would not (blocks, an X part
// that is not all ones), 1 when the mip levels the box filter makes from it
// differ from the stored ones; empty when the picture gives back every byte.
// `bitmap` holds the decoded top level.
std::optional<int32_t> FirstLevelNotFromPicture(const TextureFormat& format, TBitmap32& bitmap,
                                                std::span<const uint8_t> stored, int32_t levels) {
  if (format.blocks) return 0;
  const size_t top_bytes = static_cast<size_t>(LevelBytes(format, bitmap.LevelSize(0)));
  ByteBuffer rebuilt;
  EncodeNotes notes;
  if (!format.exact) {
    EncodeLevel(format, bitmap.Pixels(), bitmap.LevelSize(0), rebuilt, Compression::Fast, notes);
    if (!std::equal(rebuilt.begin(), rebuilt.end(), stored.begin())) return 0;
  }
  if (levels == 1) return std::nullopt;
  bitmap.GenerateMips(levels - 1);
  rebuilt.clear();
  for (int32_t level = 1; level < bitmap.LevelCount(); ++level)
    EncodeLevel(format, bitmap.LevelPixels(level), bitmap.LevelSize(level), rebuilt, Compression::Fast, notes);
  bitmap.ClearMips();
  if (rebuilt.size() == stored.size() - top_bytes &&
      std::equal(rebuilt.begin(), rebuilt.end(), stored.begin() + static_cast<ptrdiff_t>(top_bytes)))
    return std::nullopt;
  return 1;
}

// The stored bytes from `first_level` on, for the picture's kept record.
KeptTexture KeptFrom(const TextureFormat& format, int32_t width, int32_t height, int32_t levels, int32_t first_level,
                     uint64_t digest, std::span<const uint8_t> stored) {
  const uint64_t before = first_level == 0 ? 0 : *ChainBytes(format, width, height, first_level);
  return KeptTexture{format.number, first_level, levels, width, height, digest,
                     stored.subspan(static_cast<size_t>(before))};
}

// The picture file of `kind` for an image, or nothing when the data cannot
// become one: a format without a picture form, a size no picture can have,
// or data that are not exactly the chain the image describes (a shorter
// block cannot fill it, and bytes beyond it would be lost on the way back,
// leaving a container whose count no longer matches its data).
std::optional<ByteBuffer> EncodePicture(std::string_view kind, const ImageFields& image,
                                        std::span<const uint8_t> bytes) {
  if (!image.width || !image.height || !image.mip_levels || !image.format) return std::nullopt;
  const TextureFormat* format = FindTextureFormat(*image.format);
  const int64_t width = *image.width, height = *image.height;
  const std::optional<int32_t> levels = PictureLevels(*image.mip_levels);
  if (!format || !levels || width < 1 || height < 1 || !FitsPictureLimits(width, height)) return std::nullopt;
  if (kind == "tga" && (width > std::numeric_limits<uint16_t>::max() || height > std::numeric_limits<uint16_t>::max()))
    return std::nullopt;
  const int32_t w = static_cast<int32_t>(width), h = static_cast<int32_t>(height);
  const std::optional<uint64_t> chain = ChainBytes(*format, w, h, *levels);
  if (!chain || *chain != bytes.size()) return std::nullopt;

  ByteBuffer file;
  TBitmap32 bitmap;
  if (kind == "dds") {
    DecodeTexture(*format, bytes, w, h, *levels, bitmap);
    file.reserve(128 + bytes.size());
    if (!SaveTextureDds(*format, bitmap, bytes, file)) {
      TBitmap32 shown;
      shown.LoadFromDds(file);
      AddKept(kind, file, KeptFrom(*format, w, h, *levels, 0, PixelDigest(shown), bytes));
    }
    return file;
  }
  DecodeTexture(*format, bytes, w, h, 1, bitmap);
  const std::optional<int32_t> first_kept = FirstLevelNotFromPicture(*format, bitmap, bytes, *levels);
  if (kind == "png")
    bitmap.SaveToPng(file);
  else if (kind == "tga")
    bitmap.SaveToTga(file, format->alpha ? 32 : 24);
  else
    throw std::invalid_argument("unknown image file kind " + std::string(kind));
  if (first_kept) AddKept(kind, file, KeptFrom(*format, w, h, *levels, *first_kept, PixelDigest(bitmap), bytes));
  return file;
}

// The image directory, created (one level) and ending in a path separator
// before the first file goes into it; the extraction state keeps the
// completed name for the rest of the run.
const std::string& ReadyImageDir(const TXImg& settings, ImageExtractor& state) {
  if (!state.dir) {
    std::string dir = settings.image_dir;
    if (!dir.empty()) {
      CreateDirectoryOneLevel(dir);
      dir = WithTrailingSeparator(std::move(dir));
    }
    state.dir = std::move(dir);
  }
  return *state.dir;
}

}  // namespace

std::optional<int32_t> PictureLevels(int64_t mip_levels) {
  if (mip_levels < 1) return 1;
  if (mip_levels > static_cast<int64_t>(kMaxDdsLevels)) return std::nullopt;
  return static_cast<int32_t>(mip_levels);
}

namespace {

bool IsKept(const std::string& path, const std::vector<std::string>& keep) {
  for (const std::string& k : keep)
    if (!k.empty() && SameFile(path, k)) return true;
  return false;
}

// A path an image may take: not a file to keep, and not a file of someone
// else's (one on disk that the archive being replaced does not name).
bool IsFree(const std::string& path, const std::string& lower_path, const TXImg& settings) {
  if (IsKept(path, settings.keep_files)) return false;
  return settings.replaceable_files.contains(lower_path) || KindOfPath(path) == PathKind::None;
}

}  // namespace

std::string ImageExtractor::ClaimPath(const std::string& directory, const std::string& file_name,
                                      const TXImg& settings) {
  std::string wanted = directory + file_name;
  std::string key = AsciiLower(wanted);
  if (taken_.insert(key).second && IsFree(wanted, key, settings)) return wanted;
  // Numbered variants: each wanted path remembers where its numbering stands,
  // so many images of one name cost one probe each.
  const size_t dot = file_name.rfind('.');
  const std::string stem = directory + file_name.substr(0, dot);
  const std::string extension = dot == std::string::npos ? std::string() : file_name.substr(dot);
  uint32_t& next = next_number_.try_emplace(std::move(key), 1).first->second;
  for (;;) {
    std::string candidate = stem + "-" + std::to_string(next++) + extension;
    std::string lower = AsciiLower(candidate);
    if (taken_.insert(lower).second && IsFree(candidate, lower, settings)) return candidate;
  }
}

std::string CheckedImageFormat(std::string_view value) {
  std::string kind = AsciiLower(value);
  if (kind == "bin" || kind == "dds" || kind == "png" || kind == "tga") return kind;
  throw RunError(ErrorKind::ImageFileKind, {value});
}

std::string ImageFileName(const ImageFields& image, std::string_view kind) {
  std::string_view last = image.name;
  if (size_t cut = last.find_last_of("/\\:"); cut != std::string_view::npos) last.remove_prefix(cut + 1);
  const size_t dot = last.rfind('.');
  std::string name =
      CutFileStem(dot == std::string_view::npos ? SafeFileName(image.id) : SafeFileName(last.substr(0, dot)));
  name += '.';
  name += kind;
  return name;
}

std::string ExtractImage(const TXImg& settings, ImageExtractor& state, const ImageFields& image,
                         std::span<const uint8_t> bytes) {
  if (!settings.extract_images) return Base64EncodeBytes(bytes);
  const std::string& kind = settings.image_format;  // lower case, checked by the run

  std::optional<ByteBuffer> picture;
  if (kind != "bin") {
    picture = EncodePicture(kind, image, bytes);
    if (!picture) {
      if (image.format) ++state.stayed_base64[*image.format];
      return Base64EncodeBytes(bytes);
    }
  }
  const std::string& dir = ReadyImageDir(settings, state);
  const std::string file_name = ImageFileName(image, kind);
  const std::string path = settings.shared_claims ? settings.shared_claims->ClaimPath(dir, file_name, settings)
                                                 : state.ClaimPath(dir, file_name, settings);
  if (picture)
    WriteFileAtomic(path, *picture);
  else
    WriteFileAtomic(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  return path;
}

}  // namespace quarvel
