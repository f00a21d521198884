// Moving the pixel data of "XImage" objects between containers and picture
// files: extraction while converting to XML, insertion while converting back.
//
// The formats of TextureFormat.h (0-6, 9 and 10) become pictures; a picture
// the program wrote and nobody changed gives back the texture's exact bytes
// (see KeptTexture.h). A "bin" file carries the container's bytes of any
// format unchanged; other formats stay Base64 text.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "image/TextureFormat.h"
#include "util/ByteWriter.h"

namespace quarvel {

struct TXImg;

// Whether the data of an element go through image extraction and insertion:
// those of an object element or a collection item named exactly "XImage"
// (special element names are matched exactly). Both directions decide by
// the element's name, so what one extracts the other inserts.
inline bool IsImageElement(std::string_view element_name) { return element_name == "XImage"; }

// The name of image format `format` ("kImageFormat_DXT1"), or its number
// when it has none.
std::string ImageFormatName(int64_t format);

// The fields of an image element that describe its pixel data.
enum class ImageField : uint8_t { Name, Width, Height, MipLevels, Format };
inline constexpr size_t kImageFieldCount = 5;

// The image field an element or a scheme field is by its name, which is
// matched without regard to letter case, as the encoder matches the field
// elements of an archive: an element the encoder writes as Width is the
// Width image insertion reads, also when a hand edit wrote it "width".
std::optional<ImageField> ImageFieldNamed(std::string_view name);

// What an image object says about its pixel data: the texts of its "Name"
// child and "id" attribute and the values of "Width", "Height", "MipLevels"
// and "Format" (unset when the child is missing or not an integer).
struct ImageFields {
  std::string_view id;
  std::string_view name;
  std::optional<int64_t> width, height, mip_levels, format;
};

// Extraction state of one run. Two images of a run never share a file: a
// path already written gets "-1", "-2", ... before its extension. Paths are
// compared in ASCII lower case, so the files stay apart on file systems that
// ignore case as well.
class ImageExtractor {
 public:
  // `directory` + `file_name`, or the first free numbered variant of it; the
  // returned path is taken for the rest of the run. A path that names one of
  // settings.keep_files (by any route to the same file) is never handed out,
  // nor one of a file on disk that is not in settings.replaceable_files.
  std::string ClaimPath(const std::string& directory, const std::string& file_name, const TXImg& settings);

  // The image directory once it exists, ending in a path separator (empty:
  // the current directory); unset until the first file is written.
  std::optional<std::string> dir;
  // Textures that stayed Base64 text although pictures were asked for, by
  // format number.
  std::map<int64_t, uint64_t> stayed_base64;

 private:
  std::unordered_set<std::string> taken_;                // lower-case paths handed out
  std::unordered_map<std::string, uint32_t> next_number_;  // lower-case wanted path -> next suffix to try
};

// The "-ximg-file" value in lower case. Throws RunError (naming the four
// kinds) for anything but bin, dds, png and tga.
std::string CheckedImageFormat(std::string_view value);

// The file name an image gets for `kind` (bin, dds, png, tga): the last
// component of "Name" ("/", "\" and a drive colon separate components) with
// its extension replaced, or, when that component has no ".", the "id" made
// safe. Characters a file name cannot hold become "_" in either, and a name
// longer than 120 bytes is cut there (at a character boundary).
std::string ImageFileName(const ImageFields& image, std::string_view kind);

// With "-ximg-file", writes the image's bytes to a file and returns its path;
// otherwise, or when the data cannot become that picture (a format without a
// picture form, or data that are not exactly the chain that Width, Height,
// MipLevels and Format describe), returns the Base64 text of the bytes.
std::string ExtractImage(const TXImg& settings, ImageExtractor& state, const ImageFields& image,
                         std::span<const uint8_t> bytes);

// Appends the pixel data that `text` stands for: the named picture or "bin"
// file (a text that holds a "."; the extension in any letter case gives the
// kind), or Base64 text. A picture is checked against Width and Height and
// given exactly MipLevels - 1 mip levels. Throws RunError for a file that
// is not there (ImageFileMissing), a format no picture reads into
// (ImageFormat), a picture of another size (ImageSize), a picture in a form
// that is not read, a .jpg or a BC6H DDS (PictureNotRead), a picture file
// that ends before its pixels do (PictureCutOff), and, naming the image, for
// an image without integer Width, Height, MipLevels or Format
// (ImageFieldMissing) or with more levels than any picture can carry
// (ImageMipLevels). `notes`, when given, learns what the user should hear
// of: blocks compressed again, A1 alpha rounded.
using InsertNotes = EncodeNotes;
void InsertImage(const ImageFields& image, std::string_view text, ByteBuffer& out, InsertNotes* notes = nullptr);

// The text of an image's data element without the blanks around it: the
// file name when it names a file.
std::string_view TrimmedPictureName(std::string_view text);

// The number of levels a picture of an image carries, top included (values
// below 1 count as 1); unset above the largest chain a DDS file may hold.
std::optional<int32_t> PictureLevels(int64_t mip_levels);

}  // namespace quarvel
