// The text of a GUID: {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}, 38 characters.
// The GUID export writes it for each type of a XOM file, an archive holds it
// for each XGUID value, and a scheme names each type's GUID with it.
//
// The 16 bytes are laid out as XOM files store them (and as Windows does): a
// 32-bit and two 16-bit little-endian numbers, which are the first three
// groups, then 8 bytes in order, which are the last two.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quarvel {

inline constexpr size_t kGuidTextSize = 38;

// Writes the text of the 16 bytes at `guid`, with upper-case digits, at
// `out` (kGuidTextSize bytes of room) and returns the end of it.
char* WriteGuidText(char* out, const uint8_t* guid);
std::string GuidText(const uint8_t* guid);

// The 16 bytes of a GUID text, whose digits may be of either case. Blanks
// and control characters around it are ignored: texts that editors and
// hand-written schemes wrap in line ends or pad read as the GUID they show.
// Nothing for any other text.
std::optional<std::array<uint8_t, 16>> ParseGuidText(std::string_view text);

}  // namespace quarvel
