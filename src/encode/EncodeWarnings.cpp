#include "encode/EncodeWarnings.h"

namespace quarvel {
namespace {

// How the "... more" line names each kind.
constexpr std::array<std::string_view, kWarningKinds> kKindLines = {
    "value texts that do not convert (0 written)",
    "integers outside their type's range (low bits written)",
    "value counts that differ from their type or Xpack",
    "value attributes left out",
    "elements or attributes that are no field (ignored)",
    "objects whose type is not in the type list (dropped)",
    "hrefs that name no object (no reference written)",
    "objects whose id another object holds",
    "objects that no reference reaches (data not written)",
    "pictures compressed again",
    "pictures whose alpha was rounded to one bit",
};

}  // namespace

void EncodeWarnings::Finish() {
  for (size_t k = 0; k < kWarningKinds; ++k)
    if (counts_[k] > kShownPerKind)
      diagnostics_.Warning("Warning: " + std::to_string(counts_[k] - kShownPerKind) + " more " +
                           std::string(kKindLines[k]));
}

// An archive read without places is named "archive".
SourcePlace EncodeWarnings::SourcePlaceOf(const char* at) const {
  return places_ ? places_->SourcePlaceOf(at) : SourcePlace{"archive"};
}

std::string EncodeWarnings::Place(const char* at) const { return PlaceText(SourcePlaceOf(at)); }

std::string EncodeWarnings::Place(pugi::xml_node element) const { return Place(PlaceOf(element)); }

void EncodeWarnings::Place(RunError& error, const char* at, pugi::xml_node object, std::string_view field) const {
  if (error.Place()) return;
  error.Locate(SourcePlaceOf(at), object ? ObjectName(object) : std::string(), std::string(field));
}

std::string ObjectName(pugi::xml_node object) { return ObjectName(object.name(), object.attribute("id").value()); }

std::string ObjectName(std::string_view element_name, std::string_view id) { return ElementLabel(element_name, id); }

std::string ElementLabel(std::string_view element_name, std::optional<std::string_view> id) {
  std::string label = "<";  // built by appending: GCC 12 warns wrongly about "<" + std::string
  label.append(element_name);
  if (id) label.append(" id=\"").append(*id).append("\"");
  label += '>';
  return label;
}

}  // namespace quarvel
