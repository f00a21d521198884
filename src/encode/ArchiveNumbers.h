// Numbers the encoder reads from attributes ("Xpack", "Zver", "Xid", a
// scheme's "Xver"), and the error for a text that is not one.
//
// A malformed number here ends the run with its own "Error:" line that quotes
// the text and names the element, so the user can find it in a large file.
#pragma once

#include <pugixml.hpp>

#include <cstdint>
#include <string>
#include <string_view>

#include "util/Errors.h"

namespace quarvel {

// "<Name id="...">" (the id only when the element has one), for messages.
std::string DescribeElement(pugi::xml_node element);

// Which document an attribute is read from: its messages say so for the scheme.
enum class ValueOrigin : uint8_t { Archive, Scheme };

// The error for `text` of attribute `attribute` of `element` that is not a
// valid `what` ("integer", "GUID").
RunError InvalidValueError(std::string_view text, std::string_view what, std::string_view attribute,
                           pugi::xml_node element, ValueOrigin origin = ValueOrigin::Archive);

// The text of `element`'s attribute as a decimal integer in the signed 32-bit range;
// throws InvalidValueError otherwise (also for an empty text).
int32_t RequireIntegerAttribute(pugi::xml_node element, const char* attribute,
                                ValueOrigin origin = ValueOrigin::Archive);

}  // namespace quarvel
