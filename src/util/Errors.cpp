#include "util/Errors.h"

#include <array>
#include <cassert>
#include <iterator>

#include "util/TextPosition.h"

namespace quarvel {

namespace {

// A kind's line. Arguments stand in braces, named for what they are; they
// are given in the order their names first appear, and a name written twice
// takes the same argument. No text holds a brace of its own.
struct ErrorWording {
  ErrorKind kind;
  std::string_view text;
};

// Every error line of the program, in the order of ErrorKind. The lines are
// as users and their scripts know them, irregular ones included (the load's
// line has no colon and ends in a space).
constexpr ErrorWording kErrorWordings[] = {
    {ErrorKind::BadWorkerCount, "Error: -j {value} is no number of workers; give 1 or more"},
    {ErrorKind::StdoutNeedsOneXom, "Error: -out - writes the archive of one XOM file; name one .xom file"},
    {ErrorKind::UnknownExtension,
     "Error: {path} is neither a .xom nor a .xml file; to convert it as a XOM file, name it with -xom {path}"},
    {ErrorKind::InputNotFound, "File not found"},
    {ErrorKind::InputPatternNotFound, "Error: File not found: {path}"},
    {ErrorKind::SchemeNotFound, "Scheme file not found"},
    {ErrorKind::OutputIsInput,
     "Error: The output file {output} is the input file; name another output with -out <file>"},
    {ErrorKind::OutputIsBatchInput,
     "Error: The output file {output} of {input} is an input of this run; name an output folder with -out <dir>"},
    {ErrorKind::OutputTwice, "Error: {first} and {second} would both write {output}"},
    {ErrorKind::OutputFolderMissing, "Error: -out needs the name of an output folder when several files are converted"},
    {ErrorKind::OutputFolderIsFile, "Error: -out {value} is a file; with several files, -out names an output folder"},
    {ErrorKind::LoadFailed, "Error \"{fault}\" in LoadXomFileName() on [{loaded}] "},
    {ErrorKind::TypeNotInSchm, "Error: {type} not found in xomSCHM"},
    {ErrorKind::TypeNotReadable, "Error: Try read {type} type [{index}]"},
    {ErrorKind::RootNotLoaded, "Error: RootIndex {root} names no loaded container"},
    {ErrorKind::LoadedMore, "Error: Loaded {decoded} of {containers}"},
    {ErrorKind::SizeDiffers, "Error: {type} Size: {read} <> {size}"},
    {ErrorKind::ValueOutOfContainer, "Error: Out of container when read {type} of {container}"},
    {ErrorKind::CountOutOfContainer, "Error: Out of container when read count of {field} of {container}"},
    {ErrorKind::HrefOutOfContainer, "Error: Out of container when read href of {field} of {container}"},
    {ErrorKind::ValueNotRead, "Error: Try read {type} of {container}"},
    {ErrorKind::ReferenceNotLoaded, "Error: Reference {reference} of {field} in {container} names no loaded container"},
    {ErrorKind::CountPastEnd, "Error: Count {count} of {field} runs past the end of {container}"},
    {ErrorKind::XpackNotFound, "Error: Not found Xpack for {xtype}"},
    {ErrorKind::ClipItemMissing,
     "Error: XClipCollection {field} has no item element for its sub-fields (text {text} is not a value type)"},
    {ErrorKind::StructureNotFollowed, "Error: the structure of {file} could not be followed"},
    {ErrorKind::ObjectsNotFound, "Error: xomObjects not found in {file}"},
    {ErrorKind::TypeNotInScheme, "Error: {type} not found in scheme"},
    {ErrorKind::PropertyNotFound, "Error: Property \"{field}\" not found"},
    {ErrorKind::InvalidValue, "Error: '{text}' is not a valid {what} value (attribute \"{attribute}\" of {element})"},
    {ErrorKind::InvalidSchemeValue,
     "Error: '{text}' is not a valid {what} value (attribute \"{attribute}\" of {element} in the scheme)"},
    {ErrorKind::NoObjectOfTypeTable, "Error: No object in xomObjects has a type of the type table"},
    {ErrorKind::ValueNotWritten, "Error: Try write {type}: {text}"},
    {ErrorKind::ImageFileKind, "Error: -ximg-file {value} not supported, use bin, dds, png or tga"},
    {ErrorKind::ImageFieldMissing, "Error: XImage {image} has no integer {field}"},
    {ErrorKind::ImageFileMissing, "Error: File {path} not exist"},
    {ErrorKind::ImageFormat, "Error: kImageFormat {format} not supported"},
    {ErrorKind::ImageMipLevels, "Error: XImage {image} MipLevels {levels} is more than a picture can carry"},
    {ErrorKind::PictureNotRead, "Error: {path} is {form}; {advice}"},
    {ErrorKind::ImageSize, "Error: WxH = {width} x {height} is not correct"},
    {ErrorKind::PictureCutOff, "Error: {path} is cut off: {missing}"},
};

constexpr bool InKindOrder() {
  if (std::size(kErrorWordings) != kErrorKinds) return false;
  for (size_t k = 0; k < kErrorKinds; ++k)
    if (static_cast<size_t>(kErrorWordings[k].kind) != k) return false;
  return true;
}
static_assert(InKindOrder(), "kErrorWordings holds one line per ErrorKind, in the enum's order");

constexpr size_t kMostArguments = 4;

// How many different names a line has in braces.
constexpr size_t NamesIn(std::string_view text) {
  std::array<std::string_view, kMostArguments + 1> names{};
  size_t named = 0;
  for (size_t open = text.find('{'); open != std::string_view::npos; open = text.find('{', open + 1)) {
    const std::string_view name = text.substr(open + 1, text.find('}', open) - open - 1);
    size_t k = 0;
    while (k < named && names[k] != name) ++k;
    if (k == named && named++ == kMostArguments) return named;
    names[k] = name;
  }
  return named;
}

constexpr bool FewEnoughNames() {
  for (const ErrorWording& wording : kErrorWordings)
    if (NamesIn(wording.text) > kMostArguments) return false;
  return true;
}
static_assert(FewEnoughNames(), "ErrorText keeps the names of a line in kMostArguments places");

}  // namespace

std::string ErrorText(ErrorKind kind, std::initializer_list<std::string_view> args) {
  std::string_view text = kErrorWordings[static_cast<size_t>(kind)].text;
  std::array<std::string_view, kMostArguments> names{};
  size_t named = 0;
  std::string line;
  for (size_t open = text.find('{'); open != std::string_view::npos; open = text.find('{')) {
    const size_t close = text.find('}', open);
    const std::string_view name = text.substr(open + 1, close - open - 1);
    size_t k = 0;
    while (k < named && names[k] != name) ++k;
    if (k == named) names[named++] = name;
    assert(k < args.size() && "an argument for every name in the kind's line");
    line.append(text.substr(0, open));
    if (k < args.size()) line.append(args.begin()[k]);
    text.remove_prefix(close + 1);
  }
  assert(named == args.size() && "no argument the kind's line does not name");
  line.append(text);
  return line;
}

std::string PlaceText(const SourcePlace& place) {
  if (place.line == 0) return place.file;
  return PlaceText(place.file, TextPosition{place.line, place.column});
}

RunError::RunError(ErrorKind kind, std::initializer_list<std::string_view> args)
    : std::runtime_error(ErrorText(kind, args)), kind_(kind), args_(args.begin(), args.end()) {}

void RunError::Locate(SourcePlace place, std::string object, std::string field) {
  if (place_) return;
  place_ = std::move(place);
  object_ = std::move(object);
  field_ = std::move(field);
}

std::string RunError::WhereLine() const {
  if (!place_) return {};
  std::string line = "  at " + PlaceText(*place_);
  if (!object_.empty()) line += " in " + object_;
  if (!field_.empty()) line += (object_.empty() ? " in field " : ", field ") + field_;
  return line;
}

void ReportRunError(const RunError& error, Diagnostics& diagnostics) {
  const SourcePlace* place = error.Place() ? &*error.Place() : nullptr;
  diagnostics.Error(error.what(), place);
  if (place) diagnostics.Error(error.WhereLine());
}

}  // namespace quarvel
