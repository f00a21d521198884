// Value pickers shared by the shapes: each returns the value's archive text
// and records the value's bytes in the container's CtnrGuard, trying other
// values while a candidate would put "CTNR" into the container.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "CtnrGuard.h"
#include "FloatText.h"
#include "Random.h"
#include "Shapes.h"

namespace quarvel::bench {

// A float in [low, high) with at most `decimals` decimals whose 7-digit text
// reads back to the same bits.
inline std::string PickFloat(Random& rng, CtnrGuard& guard, double low, double high, int decimals) {
  const double scale = std::pow(10.0, decimals);
  for (;;) {
    const float value = static_cast<float>(std::round((low + (high - low) * rng.Unit()) * scale) / scale);
    std::string text;
    if (!SurvivesDefaultText(value, &text) || guard.WouldMatchValue(value)) continue;
    guard.PushValue(value);
    return text;
  }
}

// A float in [low, high) whose shortest exact text needs 8 or 9 digits,
// written in the full-precision form.
inline std::string PickPreciseFloat(Random& rng, CtnrGuard& guard, double low, double high) {
  for (;;) {
    const float value = static_cast<float>(low + (high - low) * rng.Unit());
    int precision = 0;
    std::string text = FullPrecisionFloatText(value, &precision);
    if (precision < 8 || precision > 9 || guard.WouldMatchValue(value)) continue;
    const std::optional<float> back = ReadFloatText(text);
    if (!back || *back != value) continue;
    guard.PushValue(value);
    return text;
  }
}

inline std::string PickInt(Random& rng, CtnrGuard& guard, int32_t low, int32_t high) {
  for (;;) {
    const int32_t value = static_cast<int32_t>(rng.Between(low, high));
    if (guard.WouldMatchValue(value)) continue;
    guard.PushValue(value);
    return std::to_string(value);
  }
}

inline std::string PickHex(Random& rng, CtnrGuard& guard, bool string_follows = false) {
  for (;;) {
    const uint32_t value = static_cast<uint32_t>(rng.Next());
    if (guard.WouldMatchValue(value, string_follows)) continue;
    guard.PushValue(value);
    return HexText(value);
  }
}

inline std::string PickUInt8(Random& rng, CtnrGuard& guard, int low, int high, bool string_follows = false) {
  for (;;) {
    const uint8_t value = static_cast<uint8_t>(rng.Between(low, high));
    if (guard.WouldMatchValue(value, string_follows)) continue;
    guard.PushValue(value);
    return std::to_string(value);
  }
}

inline std::string PickBool(Random& rng, CtnrGuard& guard, double chance_true) {
  const uint8_t value = rng.Chance(chance_true) ? 1 : 0;
  guard.PushValue(value);  // 0 and 1 never form part of "CTNR"
  return value ? "true" : "false";
}

// A value the data fixes (a count, a size): its bytes must fit.
template <typename T>
std::string ForcedInt(CtnrGuard& guard, T value) {
  uint8_t bytes[sizeof(T)];
  std::memcpy(bytes, &value, sizeof(T));
  guard.PushRequired(bytes, sizeof(T));
  return std::to_string(value);
}

}  // namespace quarvel::bench
