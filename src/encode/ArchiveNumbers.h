// Numbers the encoder reads from attributes ("Xpack", "Zver", "Xid", a
// scheme's "Xver"), and the error line for a text that is not one.
//
// A malformed number here ends the run with its own "Error:" line that quotes
// the text and names the element, so the user can find it in a large file.
#pragma once

#include <pugixml.hpp>

#include <cstdint>
#include <string>
#include <string_view>

namespace quarvel {

// "<Name id="...">" (the id only when the element has one), for messages.
std::string DescribeElement(pugi::xml_node element);

// The error line for `text` of attribute `attribute` of `element` that is not
// a valid `what` ("integer", "GUID"); `where` is appended (e.g. " in the scheme").
std::string InvalidValueLine(std::string_view text, std::string_view what, std::string_view attribute,
                             pugi::xml_node element, std::string_view where = {});

// The text of `element`'s attribute as a decimal integer in the signed 32-bit range;
// throws RunError with InvalidValueLine otherwise (also for an empty text).
int32_t RequireIntegerAttribute(pugi::xml_node element, const char* attribute, std::string_view where = {});

}  // namespace quarvel
