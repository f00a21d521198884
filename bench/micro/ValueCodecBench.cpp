// Float text and Base64, the per-value costs of converting float-heavy and
// image-heavy files. Each float benchmark handles one value per iteration,
// so the reported time is the time per float.
#include <benchmark/benchmark.h>

#include <bit>
#include <random>
#include <string>
#include <vector>

#include "util/Base64.h"
#include "scheme/ValueCodec.h"
#include "xom/Xom.h"

namespace quarvel {
namespace {

constexpr size_t kValues = 1 << 14;

// Floats as game data holds them: coordinates, unit vectors, colours,
// weights, a few whole numbers and large sentinels.
std::vector<float> EverydayFloats() {
  std::mt19937 rng(1);
  std::vector<float> v(kValues);
  for (size_t i = 0; i < kValues; ++i) {
    switch (rng() % 8) {
      case 0: v[i] = static_cast<float>(rng() % 1000); break;
      case 1: v[i] = std::uniform_real_distribution<float>(-1.0f, 1.0f)(rng); break;
      case 2: v[i] = std::uniform_real_distribution<float>(0.0f, 1.0f)(rng); break;
      case 3: v[i] = std::uniform_real_distribution<float>(-10000.0f, 10000.0f)(rng); break;
      default: v[i] = std::uniform_real_distribution<float>(-100.0f, 100.0f)(rng); break;
    }
  }
  return v;
}

// Every finite float equally likely by bit pattern: magnitudes from 1e-45 to 3e38.
std::vector<float> RandomBitFloats() {
  std::mt19937 rng(2);
  std::vector<float> v(kValues);
  for (auto& f : v) {
    uint32_t bits;
    do bits = rng(); while ((bits & 0x7F800000) == 0x7F800000);
    f = std::bit_cast<float>(bits);
  }
  return v;
}

void FormatFloats(benchmark::State& state, const std::vector<float>& values, bool full) {
  SetDecimalSeparator('.');
  std::string text;
  text.reserve(64);
  size_t i = 0;
  for (auto _ : state) {
    text.clear();
    AppendFloatText(text, values[i++ & (kValues - 1)], full);
    benchmark::DoNotOptimize(text.data());
  }
}

void BmFormatFloat(benchmark::State& state) { FormatFloats(state, EverydayFloats(), false); }
void BmFormatFloatFullPrecision(benchmark::State& state) { FormatFloats(state, EverydayFloats(), true); }
void BmFormatFloatAnyBits(benchmark::State& state) { FormatFloats(state, RandomBitFloats(), false); }
void BmFormatFloatAnyBitsFullPrecision(benchmark::State& state) { FormatFloats(state, RandomBitFloats(), true); }

void ParseFloats(benchmark::State& state, const std::vector<float>& values, bool full) {
  SetDecimalSeparator('.');
  std::vector<std::string> texts;
  for (float f : values) texts.push_back(FormatFloatValue(f, full));
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(ParseFloatValue(texts[i++ & (kValues - 1)]));
}

void BmParseFloat(benchmark::State& state) { ParseFloats(state, EverydayFloats(), false); }
void BmParseFloatFullPrecisionText(benchmark::State& state) { ParseFloats(state, EverydayFloats(), true); }
void BmParseFloatAnyBits(benchmark::State& state) { ParseFloats(state, RandomBitFloats(), false); }

// A packed list as an archive holds it: seven-digit texts separated by
// single spaces, read into bytes the way a container's list is. Reported per
// float.
void BmReadFloatList(benchmark::State& state) {
  SetDecimalSeparator('.');
  std::string text;
  for (float f : EverydayFloats()) text += FormatFloatValue(f, false) + ' ';
  TXom doc;
  ByteBuffer out;
  out.reserve(kValues * 4);
  for (auto _ : state) {
    out.clear();
    WritePacked(ValueType::XFloat, text, out, doc, nullptr, nullptr);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}

std::vector<uint8_t> PixelBytes(size_t n) {
  std::mt19937 rng(3);
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = static_cast<uint8_t>(rng());
  return v;
}

void BmBase64Encode(benchmark::State& state) {
  const auto bytes = PixelBytes(static_cast<size_t>(state.range(0)));
  std::string text;
  for (auto _ : state) {
    text.clear();
    Base64EncodeBytes(bytes, text);
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BmBase64Decode(benchmark::State& state) {
  const std::string text = Base64EncodeBytes(PixelBytes(static_cast<size_t>(state.range(0))));
  ByteBuffer out;
  for (auto _ : state) {
    out.clear();
    Base64DecodeText(text, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BmFormatFloat);
BENCHMARK(BmFormatFloatFullPrecision);
BENCHMARK(BmFormatFloatAnyBits);
BENCHMARK(BmFormatFloatAnyBitsFullPrecision);
BENCHMARK(BmParseFloat);
BENCHMARK(BmParseFloatFullPrecisionText);
BENCHMARK(BmParseFloatAnyBits);
BENCHMARK(BmReadFloatList);
BENCHMARK(BmBase64Encode)->Arg(1 << 20);
BENCHMARK(BmBase64Decode)->Arg(1 << 20);

}  // namespace
}  // namespace quarvel
