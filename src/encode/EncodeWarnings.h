// The warnings of an XML-to-XOM run, and the places of its errors.
//
// Where the conversion rules drop, default, cut or ignore what an archive
// says, the bytes are written as the rules say and the run goes on, but the
// user is told where: one line
//
//   Warning: <file>:<line>:<column>: <Type id="...">, field <Name>: <what>
//
// per place. After kShownPerKind warnings of one kind the others of that
// kind are only counted, and one line at the end says how many more there
// were, so a long list stays readable. A clean archive costs nothing here:
// places are byte offsets kept by the parser, turned into lines and columns
// only for the lines that are printed.
#pragma once

#include <pugixml.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "encode/ArchiveReader.h"
#include "util/Diagnostics.h"
#include "util/Errors.h"

namespace quarvel {

enum class WarningKind : uint8_t {
  Unconverted,   // a value text its type's rule cannot convert: 0 written
  OutOfRange,    // an integer outside its type's range: its low bits written
  CountDiffers,  // more or fewer values than the type or "Xpack" says
  MissingValue,  // a value attribute left out: 0 or the empty text written
  NotAField,     // a child element or attribute that is no field: ignored
  UnknownType,   // an object whose type is not in the type list: dropped
  UnknownHref,   // an href that names no object: no reference written
  DuplicateId,   // two objects with one id: references reach one of them
  Unreached,     // an object no reference reaches: its data are not written
  Recompressed,  // a changed picture of a DXT texture: its blocks compressed again
  AlphaRounded,  // a picture of an A1 texture with alpha between 0 and 255: rounded to one bit
  Count
};
inline constexpr size_t kWarningKinds = static_cast<size_t>(WarningKind::Count);
inline constexpr uint32_t kShownPerKind = 20;

class EncodeWarnings {
 public:
  // `places` may be null (an archive without a file): places are then left out.
  EncodeWarnings(const ArchivePlaces* places, Diagnostics& diagnostics) : places_(places), diagnostics_(diagnostics) {}

  // One warning at `at` (a name or value of the document). `what` makes the
  // text after the place; it is called only when the line is printed.
  template <typename What>
  void Warn(WarningKind kind, const char* at, What&& what) {
    uint32_t& count = counts_[static_cast<size_t>(kind)];
    if (++count > kShownPerKind) return;
    diagnostics_.Warning("Warning: " + Place(at) + ": " + what());
  }
  // The "... more" line of every kind that had more than it showed.
  void Finish();

  // "<file>:<line>:<column>" of `at`, or of an element's "<".
  SourcePlace SourcePlaceOf(const char* at) const;
  std::string Place(const char* at) const;
  std::string Place(pugi::xml_node element) const;
  // Fills in the error's place unless it has one already: `at`, in the
  // object and its field when there are such.
  void Place(RunError& error, const char* at, pugi::xml_node object, std::string_view field) const;

 private:
  const ArchivePlaces* places_;
  Diagnostics& diagnostics_;
  std::array<uint32_t, kWarningKinds> counts_{};
};

// An object as messages name it: <Type id="...">.
std::string ObjectName(pugi::xml_node object);
std::string ObjectName(std::string_view element_name, std::string_view id);
// An element as messages name it: <Name id="...">, or <Name> when no id is
// given (an object always names its id, id="" when it has none).
std::string ElementLabel(std::string_view element_name, std::optional<std::string_view> id);

// The start of an element's name (its place, one after its "<").
inline const char* PlaceOf(pugi::xml_node element) {
  const char* name = element.name();
  return name[0] ? name - 1 : nullptr;
}

}  // namespace quarvel
