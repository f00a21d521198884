#include "encode/ArchiveNumbers.h"

#include "encode/EncodeWarnings.h"
#include "scheme/ValueCodec.h"
#include "util/Errors.h"

namespace quarvel {

std::string DescribeElement(pugi::xml_node element) {
  const pugi::xml_attribute id = element.attribute("id");
  std::string out = ElementLabel(element.name(), id ? std::optional<std::string_view>(id.value()) : std::nullopt);
  return out;
}

std::string InvalidValueLine(std::string_view text, std::string_view what, std::string_view attribute,
                             pugi::xml_node element, std::string_view where) {
  std::string line = "Error: '";
  line += text;
  line += "' is not a valid ";
  line += what;
  line += " value (attribute \"";
  line += attribute;
  line += "\" of ";
  line += DescribeElement(element);
  line += where;
  line += ')';
  return line;
}

int32_t RequireIntegerAttribute(pugi::xml_node element, const char* attribute, std::string_view where) {
  int32_t value = 0;
  const char* text = element.attribute(attribute).value();
  if (!ParseStrictInteger(text, value)) throw RunError(InvalidValueLine(text, "integer", attribute, element, where));
  return value;
}

}  // namespace quarvel
