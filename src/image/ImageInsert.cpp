// Insertion: the data element of an "XImage" object names a picture or "bin"
// file (or holds Base64 text), and the container gets the raw pixel chain.
#include <array>
#include <string>

#include "util/Base64.h"
#include "image/Bitmap32.h"
#include "image/ImageTransfer.h"
#include "util/Errors.h"
#include "util/AsciiText.h"
#include "util/FileIO.h"

namespace quarvel {

namespace {

constexpr std::array<const char*, 27> kImageFormatNames = {
    "kImageFormat_R8G8B8",      "kImageFormat_A8R8G8B8",    "kImageFormat_X8R8G8B8",   "kImageFormat_X1R5G5B5",
    "kImageFormat_A1R5G5B5",    "kImageFormat_R5G6B5",      "kImageFormat_A8",         "kImageFormat_P8",
    "kImageFormat_P4",          "kImageFormat_DXT1",        "kImageFormat_DXT3",       "kImageFormat_NgcRGBA8",
    "kImageFormat_NgcRGB5A3",   "kImageFormat_NgcR5G6B5",   "kImageFormat_NgcIA8",     "kImageFormat_NgcIA4",
    "kImageFormat_NgcI8",       "kImageFormat_NgcI4",       "kImageFormat_NgcCI12A4",  "kImageFormat_NgcCI8",
    "kImageFormat_NgcCI4",      "kImageFormat_NgcCMPR",     "kImageFormat_NgcIndirect", "kImageFormat_P2P8",
    "kImageFormat_P2P4",        "kImageFormat_Linear",      "kImageFormat_Count",
};

// The format's name, or its number when the table has no name for it.
std::string FormatName(int64_t format) {
  if (format >= 0 && format < static_cast<int64_t>(kImageFormatNames.size()))
    return kImageFormatNames[static_cast<size_t>(format)];
  return std::to_string(format);
}

std::string_view TrimmedAscii(std::string_view s) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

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

}  // namespace

void InsertImage(const ImageFields& image, std::string_view text, ByteBuffer& out) {
  const std::string_view trimmed = TrimmedAscii(text);
  if (!NamesFile(trimmed)) {
    Base64DecodeText(text, out);
    return;
  }
  const std::string path(trimmed);
  if (!FileExists(path)) throw RunError(ErrorKind::ImageFileMissing, {path});
  size_t size = 0;
  const std::vector<uint8_t> data = ReadWholeFile(path, &size);
  const std::span<const uint8_t> file(data.data(), size);
  const std::string kind = KindOf(trimmed);

  if (kind == "bin") {
    out.insert(out.end(), file.begin(), file.end());
    return;
  }

  const int64_t width = RequiredField(image, image.width, "Width");
  const int64_t height = RequiredField(image, image.height, "Height");
  const int64_t mip_levels = RequiredField(image, image.mip_levels, "MipLevels");
  const int64_t format = RequiredField(image, image.format, "Format");
  // Negative formats have no name either and no picture reads into them.
  if (format < 0 || format > 1) throw RunError(ErrorKind::ImageFormat, {FormatName(format)});
  const std::optional<int32_t> levels = PictureLevels(mip_levels);
  if (!levels)
    throw RunError(ErrorKind::ImageMipLevels, {ImageLabel(image), std::to_string(mip_levels)});

  TBitmap32 bitmap;
  try {
    LoadPicture(bitmap, kind, file);
  } catch (const PngError& e) {
    // A damaged PNG is a file that cannot be read; the report names it.
    throw IoError("Cannot read \"" + path + "\": " + e.what());
  } catch (const PictureFormError& e) {
    throw RunError(ErrorKind::PictureNotRead, {path, e.Form(), e.Advice()});
  }
  if (bitmap.Width() != width || bitmap.Height() != height)
    throw RunError(ErrorKind::ImageSize, {std::to_string(bitmap.Width()), std::to_string(bitmap.Height())});
  // Exactly the levels the image announces, so the bytes appended match the
  // count written before them: a DDS file's own levels are kept as far as
  // they go, missing ones are made by the box filter, extra ones dropped.
  bitmap.GenerateMips(*levels - 1);
  bitmap.SaveRaw(out, format == 0 ? 24 : 32);
}

}  // namespace quarvel
