// Insertion: the data element of an "XImage" object names a picture or "bin"
// file (or holds Base64 text), and the container gets the raw pixel chain.
#include <algorithm>
#include <array>
#include <string>

#include "util/Base64.h"
#include "image/Bitmap32.h"
#include "image/DdsTexture.h"
#include "image/KeptTexture.h"
#include "image/TextureFormat.h"
#include "image/ImageTransfer.h"
#include "util/Errors.h"
#include "util/AsciiText.h"
#include "platform/FileBuffer.h"
#include "platform/FileIO.h"

namespace quarvel {

namespace {

// A text names a file when it holds a "." (Base64 text never does), whatever
// the length of its extension.
bool NamesFile(std::string_view text) { return text.find('.') != std::string_view::npos; }

// The extension of the file name in lower case: what follows the last "."
// of its last path part; empty when that part has none.
std::string KindOf(std::string_view path) {
  const size_t part = path.find_last_of("/\\");
  const std::string_view name = part == std::string_view::npos ? path : path.substr(part + 1);
  const size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string() : AsciiLower(name.substr(dot + 1));
}

// Pictures of kinds the loaders do not read, by extension, as users know them.
struct OtherKind {
  const char* extension;
  const char* form;
};
constexpr std::array<OtherKind, 14> kOtherKinds = {{
    {"jpg", "a JPEG picture"}, {"jpeg", "a JPEG picture"}, {"bmp", "a BMP picture"},
    {"gif", "a GIF picture"}, {"webp", "a WebP picture"}, {"tif", "a TIFF picture"},
    {"tiff", "a TIFF picture"}, {"psd", "a Photoshop document"}, {"xcf", "a GIMP document"},
    {"kra", "a Krita document"}, {"pdn", "a Paint.NET document"}, {"ora", "an OpenRaster document"},
    {"exr", "an OpenEXR picture"}, {"hdr", "a Radiance HDR picture"},
}};
constexpr const char* kOtherKindAdvice = "save it as PNG, TGA or DDS";

PictureFormError UnreadKind(const std::string& kind) {
  for (const OtherKind& other : kOtherKinds)
    if (kind == other.extension) return PictureFormError(other.form, kOtherKindAdvice);
  if (kind.empty()) return PictureFormError("a file without an extension", kOtherKindAdvice);
  return PictureFormError("a ." + kind + " file, which is not read as a picture", kOtherKindAdvice);
}

std::string ImageLabel(const ImageFields& image) {
  return std::string(image.id.empty() ? image.name : image.id);
}

int64_t RequiredField(const ImageFields& image, const std::optional<int64_t>& value, const char* field) {
  if (!value) throw RunError(ErrorKind::ImageFieldMissing, {ImageLabel(image), field});
  return *value;
}

void LoadPicture(TBitmap32& bitmap, const std::string& kind, std::span<const uint8_t> file) {
  if (kind == "png")
    bitmap.LoadFromPng(file);
  else if (kind == "tga")
    bitmap.LoadFromTga(file);
  else if (kind == "dds")
    bitmap.LoadFromDds(file);
  else
    throw UnreadKind(kind);
}

// The file an archive names. Archives written on Windows separate folders
// with "\", which elsewhere is a character of the name: when no file has
// the name as written, "\" is read as a separator.
std::string ExistingPath(std::string_view text) {
  std::string path(text);
  if (FileExists(path)) return path;
  std::string slashed = path;
  std::replace(slashed.begin(), slashed.end(), '\\', '/');
  if (slashed != path && FileExists(slashed)) return slashed;
  throw RunError(ErrorKind::ImageFileMissing, {path});
}

// What an image says its pixel data are.
struct Expected {
  const TextureFormat* format;
  int64_t width;
  int64_t height;
  int32_t levels;  // top included
};

Expected ExpectedOf(const ImageFields& image) {
  const int64_t width = RequiredField(image, image.width, "Width");
  const int64_t height = RequiredField(image, image.height, "Height");
  const int64_t mip_levels = RequiredField(image, image.mip_levels, "MipLevels");
  const int64_t format = RequiredField(image, image.format, "Format");
  const TextureFormat* texture = FindTextureFormat(format);
  if (!texture) throw RunError(ErrorKind::ImageFormat, {ImageFormatName(format)});
  const std::optional<int32_t> levels = PictureLevels(mip_levels);
  if (!levels) throw RunError(ErrorKind::ImageMipLevels, {ImageLabel(image), std::to_string(mip_levels)});
  return {texture, width, height, *levels};
}

// The picture's bytes from its kept record, when it has one for this
// texture and shows the pixels the record was made from.
bool InsertKept(const Expected& expected, const std::string& kind, std::span<const uint8_t> file,
                TBitmap32& bitmap, ByteBuffer& out) {
  const std::optional<KeptTexture> kept = FindKept(kind, file);
  if (!kept || !kept->Fits(*expected.format, expected.width, expected.height, expected.levels) ||
      kept->digest != PixelDigest(bitmap))
    return false;
  // Levels before the first kept one come back from the pixels exactly.
  EncodeNotes notes;
  for (int32_t level = 0; level < kept->first_level; ++level)
    EncodeLevel(*expected.format, bitmap.LevelPixels(level), bitmap.LevelSize(level), out, Compression::Best, notes);
  out.insert(out.end(), kept->bytes.begin(), kept->bytes.end());
  return true;
}

// A DDS that stores the texture's own form: its levels go in as they are,
// rows reversed; levels it lacks are made from the top level. False when
// the file is of another form or a level has no top-first block order.
bool InsertDdsLevels(const Expected& expected, std::span<const uint8_t> file, TBitmap32& bitmap, ByteBuffer& out,
                     EncodeNotes& notes) {
  const TextureFormat& format = *expected.format;
  const auto levels = DdsTextureLevels(file, format);
  if (!levels) return false;
  for (size_t level = 0; level < levels->size(); ++level)
    if (!HasTopFirstOrder(format, bitmap.LevelSize(static_cast<int32_t>(level)))) return false;
  if (levels->size() < static_cast<size_t>(expected.levels)) {
    bitmap.ClearMips();
    bitmap.GenerateMips(expected.levels - 1);
  }
  for (int32_t level = 0; level < expected.levels; ++level) {
    if (static_cast<size_t>(level) >= levels->size()) {
      EncodeLevel(format, bitmap.LevelPixels(level), bitmap.LevelSize(level), out, Compression::Best, notes);
      continue;
    }
    const std::span<const uint8_t> stored = (*levels)[static_cast<size_t>(level)];
    const size_t start = out.size();
    out.insert(out.end(), stored.begin(), stored.end());
    ReverseRows(format, std::span<uint8_t>(out).subspan(start, stored.size()), bitmap.LevelSize(level));
  }
  return true;
}

}  // namespace

std::string_view TrimmedPictureName(std::string_view s) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

void InsertImage(const ImageFields& image, std::string_view text, ByteBuffer& out, InsertNotes* notes) {
  const std::string_view trimmed = TrimmedPictureName(text);
  if (!NamesFile(trimmed)) {
    Base64DecodeText(text, out);
    return;
  }
  const std::string path = ExistingPath(trimmed);
  const FileBuffer data = FileBuffer::Read(path);
  const std::span<const uint8_t> file(data.data(), data.size());
  const std::string kind = KindOf(trimmed);

  if (kind == "bin") {
    out.insert(out.end(), file.begin(), file.end());
    return;
  }
  const Expected expected = ExpectedOf(image);

  TBitmap32 bitmap;
  try {
    LoadPicture(bitmap, kind, file);
  } catch (const PngError& e) {
    // A damaged PNG is a file that cannot be read; the report names it.
    throw IoError(IoErrorKind::CannotRead, {path, e.what()});
  } catch (const PictureFormError& e) {
    throw RunError(ErrorKind::PictureNotRead, {path, e.Form(), e.Advice()});
  } catch (const PictureCutOff& e) {
    throw RunError(ErrorKind::PictureCutOff, {path, e.what()});
  }
  if (bitmap.Width() != expected.width || bitmap.Height() != expected.height)
    throw RunError(ErrorKind::ImageSize, {std::to_string(bitmap.Width()), std::to_string(bitmap.Height())});

  if (InsertKept(expected, kind, file, bitmap, out)) return;
  EncodeNotes encoded;
  if (kind != "dds" || !InsertDdsLevels(expected, file, bitmap, out, encoded)) {
    // Exactly the levels the image announces, so the bytes appended match
    // the count written before them: a DDS file's own levels are kept as far
    // as they go, missing ones are made by the box filter, extra ones dropped.
    bitmap.GenerateMips(expected.levels - 1);
    EncodeTexture(*expected.format, bitmap, out, Compression::Best, encoded);
  }
  if (notes) *notes = encoded;
}

}  // namespace quarvel
