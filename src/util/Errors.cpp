/*
 * Turns error and warning kinds into the lines users see, and reports a failed run together with
 * its place. Two constexpr tables hold the wordings, and a kind's number is its row, so table and
 * enum must keep the same order. A RunError takes its line from the error table when it is built;
 * the place in the input may be added afterwards through Locate. ReportRunError then hands the
 * line, and a second one if a place is known, to a Diagnostics.
 */
#include "util/Errors.h"

#include <array>
#include <iterator>

#include "util/TextPosition.h"

namespace quarvel {

namespace {

// Every error line of the program, in the order of ErrorKind. The lines are
// as users and their scripts know them, irregular ones included (the load's
// line has no colon and ends in a space).
constexpr Wording<ErrorKind> kErrorWordings[] = {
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
    {ErrorKind::XomTypeNotInScheme, "Error: {type} not found in xomSCHM"},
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
    {ErrorKind::ArchiveTypeNotInScheme, "Error: {type} not found in scheme"},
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

// ErrorText picks a row by number and never looks at the kind stored in it, so a row out of order
// would give another error's words; the build stops here instead.
static_assert(WordsEveryKind(kErrorWordings), "kErrorWordings words every ErrorKind once, in the enum's order");

// Every warning line, in the order of WarningLine.
constexpr Wording<WarningLine> kWarningWordings[] = {
    {WarningLine::LoadedFewer, "Warning: Loaded {decoded} of {containers}"},
    {WarningLine::NotAValue, "{value} is no {type}; 0 written"},
    {WarningLine::OutOfRange, "{value} is outside the range of {type}; its low bits written"},
    {WarningLine::FloatCount, "{type} holds {numbers} numbers, {value} has {found}; those written"},
    {WarningLine::XpackCount, "Xpack says {count} values, the text holds {found}"},
    {WarningLine::MissingValue, "attribute {attribute} ({type}) is missing; written as the empty text reads"},
    {WarningLine::ElementNotAField, "{element} is no field{where}; ignored"},
    {WarningLine::AttributeNotAField, "attribute {attribute} is no field of {element}; ignored"},
    {WarningLine::NotInTypeList, "{element} is not in the type list; the object is dropped"},
    {WarningLine::UnknownHref, "href {href} names no object; written as no reference"},
    {WarningLine::DuplicateId, "the object at {place} has this id too; references reach only that one"},
    {WarningLine::Unreached, "no reference reaches this object from the root; its data are not written"},
    {WarningLine::Recompressed, "{picture} was compressed again as {format}"},
    {WarningLine::AlphaRounded,
     "{picture} has {pixels} with an alpha other than 0 or 255; {format} keeps one bit of alpha "
     "(below 128 becomes 0, else 255)"},
};
// WarningText indexes its table in the same way, so a new WarningLine needs its row at the
// matching position.
static_assert(WordsEveryKind(kWarningWordings), "kWarningWordings words every WarningLine once, in the enum's order");

}  // namespace

// `args` carries values without the names in braces, so the caller must know the order the wording
// expects. The kind must be a real enumerator, as the index is not checked.
std::string ErrorText(ErrorKind kind, std::initializer_list<std::string_view> args) {
  return WordedLine(kErrorWordings[static_cast<size_t>(kind)].text, args.begin(), args.size());
}

// Of these rows only LoadedFewer brings its own "Warning: "; the others come back without it.
std::string WarningText(WarningLine line, std::initializer_list<std::string_view> args) {
  return WordedLine(kWarningWordings[static_cast<size_t>(line)].text, args.begin(), args.size());
}

std::string PlaceText(const SourcePlace& place) {
  if (place.line == 0) return place.file;
  // Two arguments select the overload taking a TextPosition, so this is no recursion.
  return PlaceText(place.file, TextPosition{place.line, place.column});
}

// The full line is built here and kept by runtime_error, so what() stays the same when Locate adds
// a place later.
RunError::RunError(ErrorKind kind, std::initializer_list<std::string_view> args)
    : std::runtime_error(ErrorText(kind, args)), kind_(kind), args_(args.begin(), args.end()) {}

void RunError::Locate(SourcePlace place, std::string object, std::string field) {
  // The first place given wins: a later call changes neither place, object nor field, so the three
  // always belong together.
  if (place_) return;
  place_ = std::move(place);
  object_ = std::move(object);
  field_ = std::move(field);
}

// Empty without a place, even though object and field may be unset for the same reason. With
// object "XNode [3]" and field "Name" the place is followed by " in XNode [3], field Name";
// without the object, by " in field Name".
std::string RunError::WhereLine() const {
  if (!place_) return {};
  std::string line = "  at " + PlaceText(*place_);
  if (!object_.empty()) line += " in " + object_;
  // The brackets keep the choice to the joining words; without them the field's name would belong
  // to the second branch alone.
  if (!field_.empty()) line += (object_.empty() ? " in field " : ", field ") + field_;
  return line;
}

// A located error makes two Error messages, in this order: the line itself, with the place
// attached for sinks that use it, then the place spelled out as text. An error without a place
// makes one.
void ReportRunError(const RunError& error, Diagnostics& diagnostics) {
  const SourcePlace* place = error.Place() ? &*error.Place() : nullptr;
  diagnostics.Error(error.what(), place);
  if (place) diagnostics.Error(error.WhereLine());
}

}  // namespace quarvel
