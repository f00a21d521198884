// How a run ends early, and the words of the program's own messages.
//
// RunError: an error the program reports with its own one-line message on
// standard output ("Error: ..."); the run ends without its output, exit 2.
// It is a kind and the kind's arguments: the texts of all kinds stand in
// one table (Errors.cpp), so a message's words are read and changed in one
// place. An error that lies in an input file carries the place as a value,
// shown on the line after the error's own:
//
//   "  at <file>:<line>:<column> in <Type id="...">, field <Name>"
//
// IoError: a file that cannot be read or written, or a malformed XML file;
// its line goes to standard error, exit 1. Any other exception reaching main
// is an error no rule handles, reported the same way. A run that completes
// ends with 0, or with 3 when "-verify" found a difference.
//
// Warnings do not end a run: their lines are worded here too (WarningLine),
// and reported where they arise; the XML-to-XOM run counts them by kind
// (encode/EncodeWarnings.h).
//
// Every line of these messages is worded once, in a table of its enum
// (Errors.cpp; IoError's in platform/IoError.cpp), as platform/Wording.h
// sets out: one line per kind, in the enum's order. Each enum ends in Count,
// which is no kind: the tables are checked against it when the program is
// compiled.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/IoError.h"
#include "platform/Wording.h"
#include "util/Diagnostics.h"

namespace quarvel {

// Every error line of the program's own, named by what went wrong. The
// comment after each lists its arguments in order (none without one).
enum class ErrorKind : uint8_t {
  // The command line and the files it names.
  BadWorkerCount,       // the "-j" value
  StdoutNeedsOneXom,
  UnknownExtension,     // path
  InputNotFound,
  InputPatternNotFound, // path or pattern (in a batch)
  SchemeNotFound,
  OutputIsInput,        // output path
  OutputIsBatchInput,   // output path, input path
  OutputTwice,          // first input, second input, output path
  OutputFolderMissing,
  OutputFolderIsFile,   // the "-out" value
  // Reading a XOM file.
  LoadFailed,           // fault, containers loaded
  XomTypeNotInScheme,   // type name (of a container of the XOM file)
  TypeNotReadable,      // type name, index in the type table
  RootNotLoaded,        // RootIndex
  LoadedMore,           // objects decoded, containers in the file
  SizeDiffers,          // type name, bytes read, Size
  ValueOutOfContainer,  // value type, container
  CountOutOfContainer,  // field, container
  HrefOutOfContainer,   // field, container
  ValueNotRead,         // value type, container
  ReferenceNotLoaded,   // reference, field, container
  CountPastEnd,         // count, field, container
  XpackNotFound,        // Xtype
  ClipItemMissing,      // field, its text
  // Reading an archive and its scheme.
  StructureNotFollowed, // file name
  ObjectsNotFound,      // file name
  ArchiveTypeNotInScheme,  // type name (of the archive's type list or an object element)
  PropertyNotFound,     // field
  InvalidValue,         // text, what ("integer", "GUID"), attribute, element
  InvalidSchemeValue,   // text, what, attribute, element
  NoObjectOfTypeTable,
  ValueNotWritten,      // value type, text
  // Pictures.
  ImageFileKind,        // the "-ximg-file" value
  ImageFieldMissing,    // image, field
  ImageFileMissing,     // path
  ImageFormat,          // format name
  ImageMipLevels,       // image, MipLevels
  PictureNotRead,       // path, what the file is, advice
  ImageSize,            // width, height
  PictureCutOff,        // path, what is missing
  Count
};
inline constexpr size_t kErrorKinds = static_cast<size_t>(ErrorKind::Count);

// The line of `kind` with `args` put in.
std::string ErrorText(ErrorKind kind, std::initializer_list<std::string_view> args = {});

// "<file>:<line>:<column>", or the file alone when the line is not known.
std::string PlaceText(const SourcePlace& place);

class RunError : public std::runtime_error {
 public:
  explicit RunError(ErrorKind kind, std::initializer_list<std::string_view> args = {});

  ErrorKind Kind() const { return kind_; }
  const std::vector<std::string>& Args() const { return args_; }
  // Where in an input the error lies, and the archive's object and field
  // there (either may be empty); no place when it has none or it is not
  // known yet.
  const std::optional<SourcePlace>& Place() const { return place_; }
  const std::string& Object() const { return object_; }
  const std::string& Field() const { return field_; }

  // Sets the place unless the error has one already: the innermost code that
  // knows the place sets it as the error passes, the outer ones keep it.
  void Locate(SourcePlace place, std::string object = {}, std::string field = {});

  // "  at <place>[ in <object>][, field <field>]" (" in field <field>"
  // without an object); empty without a place.
  std::string WhereLine() const;

 private:
  ErrorKind kind_;
  std::vector<std::string> args_;
  std::optional<SourcePlace> place_;
  std::string object_;
  std::string field_;
};

// Reports `error` as the program shows it: its line, then its place's.
void ReportRunError(const RunError& error, Diagnostics& diagnostics);

// Every warning line of the program. The lines of the XML-to-XOM run are
// what follows "Warning: <place>: <Type id="...">[, field <Name>]: ". The
// comment after each lists its arguments in order.
enum class WarningLine : uint8_t {
  // Reading a XOM file.
  LoadedFewer,         // objects decoded, containers in the file
  // Reading an archive.
  NotAValue,           // the value (quoted), its type
  OutOfRange,          // the value, its type
  FloatCount,          // type, the numbers it holds, the value (quoted), the numbers in it
  XpackCount,          // Xpack, the values in the text
  MissingValue,        // attribute, its type
  ElementNotAField,    // element, where it is (" of <type>", " in <element>", both or none)
  AttributeNotAField,  // attribute, element
  NotInTypeList,       // element
  UnknownHref,         // the href (quoted)
  DuplicateId,         // the place of the object that holds the id first
  Unreached,
  Recompressed,        // picture, texture format
  AlphaRounded,        // picture, the pixels ("1 pixel", "3 pixels"), texture format
  Count
};

std::string WarningText(WarningLine line, std::initializer_list<std::string_view> args = {});

// The exit codes. kExitDiffers: the run completed and wrote its outputs, but
// "-verify" found that they do not convert back to the input byte for byte.
inline constexpr int kExitOk = 0;
inline constexpr int kExitUnhandled = 1;
inline constexpr int kExitReported = 2;
inline constexpr int kExitDiffers = 3;

}  // namespace quarvel
