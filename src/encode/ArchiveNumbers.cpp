/*
 * Turns attribute text into integers, and a failed parse into an error that carries the text, the
 * attribute and a label of the element.
 */
#include "encode/ArchiveNumbers.h"

#include "encode/EncodeWarnings.h"
#include "scheme/ValueCodec.h"
#include "util/Errors.h"

namespace quarvel {

std::string DescribeElement(pugi::xml_node element) {
  const pugi::xml_attribute id = element.attribute("id");
  // The test is on the attribute, not its text, so an empty id still counts as present.
  std::string out = ElementLabel(element.name(), id ? std::optional<std::string_view>(id.value()) : std::nullopt);
  return out;
}

RunError InvalidValueError(std::string_view text, std::string_view what, std::string_view attribute,
                           pugi::xml_node element, ValueOrigin origin) {
  const ErrorKind kind = origin == ValueOrigin::Scheme ? ErrorKind::InvalidSchemeValue : ErrorKind::InvalidValue;
  return RunError(kind, {text, what, attribute, DescribeElement(element)});
}

int32_t RequireIntegerAttribute(pugi::xml_node element, const char* attribute, ValueOrigin origin) {
  int32_t value = 0;
  // pugixml yields an empty string for a missing attribute, so both cases fail alike.
  const char* text = element.attribute(attribute).value();
  if (!ParseStrictInteger(text, value)) throw InvalidValueError(text, "integer", attribute, element, origin);
  return value;
}

}  // namespace quarvel
