/*
 * Turns the counts and byte positions gathered during encoding into text for the user. Warn, in
 * the header, counts each warning and prints the early ones at once; Finish reads the same counts
 * afterwards and sums up the rest. Warnings and errors get their positions through the same
 * lookup, and both name objects through ElementLabel, so the two read alike.
 */
#include "encode/EncodeWarnings.h"

#include <iterator>

namespace quarvel {
namespace {

// The "... more" line of each kind, in the order of WarningKind.
constexpr Wording<WarningKind> kMoreWordings[] = {
    {WarningKind::Unconverted, "Warning: {count} more value texts that do not convert (0 written)"},
    {WarningKind::OutOfRange, "Warning: {count} more integers outside their type's range (low bits written)"},
    {WarningKind::CountDiffers, "Warning: {count} more value counts that differ from their type or Xpack"},
    {WarningKind::MissingValue, "Warning: {count} more value attributes left out"},
    {WarningKind::NotAField, "Warning: {count} more elements or attributes that are no field (ignored)"},
    {WarningKind::UnknownType, "Warning: {count} more objects whose type is not in the type list (dropped)"},
    {WarningKind::UnknownHref, "Warning: {count} more hrefs that name no object (no reference written)"},
    {WarningKind::DuplicateId, "Warning: {count} more objects whose id another object holds"},
    {WarningKind::Unreached, "Warning: {count} more objects that no reference reaches (data not written)"},
    {WarningKind::Recompressed, "Warning: {count} more pictures compressed again"},
    {WarningKind::AlphaRounded, "Warning: {count} more pictures whose alpha was rounded to one bit"},
};
// Finish picks a row by index and never looks at the kind stored in it, so a row out of order
// would print another kind's text.
static_assert(WordsEveryKind(kMoreWordings), "kMoreWordings words every WarningKind once, in the enum's order");

}  // namespace

// Call it once, after the last warning: the counts are not reset, so a second call would print the
// same lines again.
void EncodeWarnings::Finish() {
  for (size_t k = 0; k < kWarningKinds; ++k) {
    // Counts include the warnings already shown: 20 print nothing here, 23 give "3 more".
    if (counts_[k] <= kShownPerKind) continue;
    const std::string more = std::to_string(counts_[k] - kShownPerKind);
    // Only a view of `more`, which must outlive the call below.
    const std::string_view args[] = {more};
    diagnostics_.Warning(WordedLine(kMoreWordings[k].text, args, std::size(args)));
  }
}

// An archive read without places is named "archive".
SourcePlace EncodeWarnings::SourcePlaceOf(const char* at) const {
  return places_ ? places_->SourcePlaceOf(at) : SourcePlace{"archive"};
}

std::string EncodeWarnings::Place(const char* at) const { return PlaceText(SourcePlaceOf(at)); }

std::string EncodeWarnings::Place(pugi::xml_node element) const { return Place(PlaceOf(element)); }

void EncodeWarnings::Place(RunError& error, const char* at, pugi::xml_node object, std::string_view field) const {
  // The innermost handler catches an error first and knows its place best; outer handlers that
  // pass the same error on must not overwrite it.
  if (error.Place()) return;
  error.Locate(SourcePlaceOf(at), object ? ObjectName(object) : std::string(), std::string(field));
}

std::string ObjectName(pugi::xml_node object) { return ObjectName(object.name(), object.attribute("id").value()); }

std::string ObjectName(std::string_view element_name, std::string_view id) { return ElementLabel(element_name, id); }

std::string ElementLabel(std::string_view element_name, std::optional<std::string_view> id) {
  std::string label = "<";  // built by appending: GCC 12 warns wrongly about "<" + std::string
  label.append(element_name);
  // Tests presence, not length, so an empty id still prints; the id is copied without XML
  // escaping.
  if (id) label.append(" id=\"").append(*id).append("\"");
  label += '>';
  return label;
}

}  // namespace quarvel
