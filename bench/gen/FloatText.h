// Float texts exactly as the archive holds them, written independently of the
// program's own formatter so that a round trip through the program checks it.
//
// Default form: the value rounded to 7 significant digits, halves away from
// zero, trailing zeros dropped; fixed notation for decimal exponents -3..7
// (|x| = 0.d1d2... x 10^e), otherwise d1.d2...E<e-1>. Full-precision form
// ("-xfloat"): the shortest of the 7..14-digit texts that reads back to the
// same bits, else the 15-digit one; negative zero is "-0".
#pragma once

#include <optional>
#include <string>

namespace quarvel::bench {

// The text of `x` with `precision` significant digits (finite x only).
std::string FloatText(float x, int precision);

// The full-precision text, and the precision it took (7 to 15).
std::string FullPrecisionFloatText(float x, int* precision_used = nullptr);

// Reads a float text back the way an archive reader does: as a decimal
// number, rounded to single precision. Empty when the text is not a number,
// or when rounding through double and rounding directly disagree (a value
// the benchmark avoids, since readers may do either).
std::optional<float> ReadFloatText(const std::string& text);

// True when the default 7-digit text of `x` reads back to exactly `x`, so
// an archive holding that text comes back unchanged after a round trip.
bool SurvivesDefaultText(float x, std::string* text);

}  // namespace quarvel::bench
