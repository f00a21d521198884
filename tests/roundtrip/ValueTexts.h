// Random field values as archive text, for the round-trip generator.
//
// Values lean on the edges: NaN, infinities, -0, subnormals, the largest
// floats, extreme and wrapping integers, empty strings and strings of white
// space, CR, LF and tab, the five XML special characters, non-ASCII text
// (supplementary characters included). Texts are often not in the form the
// program writes (other letter case, signs, leading zeros, commas, spread
// white space, wrapped Base64), since an archive need not be canonical:
// only its second conversion has to be a fixed point.
//
// Every returned text is already escaped for its place in the archive.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/Rng.h"
#include "scheme/Scheme.h"

namespace quarvel::test {

// Where a text goes: between tags, or inside a double-quoted attribute value.
enum class TextPlace { Element, Attribute };

// A random UTF-8 string (unescaped) from pieces that tend to break things.
std::string RandomString(Rng& rng);
// `s` escaped for its place. Element text may keep tab, LF and quotes raw
// and write CR as a raw CR LF pair or a reference; attribute values have
// every white space character but the space as a reference.
std::string Escape(Rng& rng, const std::string& s, TextPlace place);

// The text of one value of `type` (not XBase64Byte), escaped.
std::string RandomValueText(Rng& rng, ValueType type, TextPlace place);

// The escaped text of a packed list of `count` values of `type`; for
// XBase64Byte, `count` random bytes as Base64.
std::string RandomPackedText(Rng& rng, ValueType type, uint32_t count);

// Random bytes with no "CTNR" in them: the loader ends a container at the
// first "CTNR" it meets, so such bytes would cut the container in two.
std::vector<uint8_t> RandomBytes(Rng& rng, size_t count);
// Removes every "CTNR" from `bytes` by changing its first byte.
void ScrubContainerPrefix(std::vector<uint8_t>& bytes);

// Base64 (RFC 4648) of `bytes`, on one line; with `spread`, white space and
// line breaks are put in at random places, which a reader skips.
std::string Base64Text(Rng& rng, const std::vector<uint8_t>& bytes, bool spread);

}  // namespace quarvel::test
