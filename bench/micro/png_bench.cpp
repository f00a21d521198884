// PNG writing of 2048 x 2048 textures, against ImageMagick's convert writing
// the same top level from raw RGBA (run in the same process, so both see the
// same machine load). Each result carries the file size as the counter
// "png_bytes"; the goal is a time no longer than convert's with a file at most
// 10% larger.
//
//   quarvel_micro_bench --benchmark_filter=Png
//
// The textures are what games store: smooth gradients with a little noise
// (painted or photographed surfaces), with and without an alpha channel, plus
// a flat, patterned interface texture for the other kind of picture.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "image/Bitmap32.h"

namespace {

using quarvel::ByteBuffer;
using quarvel::TBitmap32;

constexpr int32_t kSide = 2048;
constexpr int32_t kChainLevels = 12;  // 2048, 1024, ..., 1

enum class Texture { Painted, PaintedOpaque, Interface };

uint8_t Clamp(double v) { return static_cast<uint8_t>(std::clamp(static_cast<int>(std::lround(v)), 0, 255)); }

// Top level as RGBA bytes, top row first.
ByteBuffer PaintRgba(Texture kind) {
  ByteBuffer rgba(size_t{kSide} * kSide * 4);
  uint64_t state = 0x9E3779B97F4A7C15ull;
  const double two_pi = 6.283185307179586;
  for (int32_t y = 0; y < kSide; ++y) {
    const double fy = static_cast<double>(y) / (kSide - 1);
    for (int32_t x = 0; x < kSide; ++x) {
      const double fx = static_cast<double>(x) / (kSide - 1);
      state ^= state << 13, state ^= state >> 7, state ^= state << 17;
      auto noise = [&](int k) { return static_cast<double>((state >> (8 * k)) % 7) - 3; };
      uint8_t* p = &rgba[(size_t{static_cast<uint32_t>(y)} * kSide + static_cast<uint32_t>(x)) * 4];
      if (kind == Texture::Interface) {
        // Flat tiles with an outline, a repeating pattern and soft alpha edges.
        const int tile = (x / 48 + y / 48) % 3;
        p[0] = static_cast<uint8_t>(tile * 90);
        p[1] = static_cast<uint8_t>(200 - tile * 50);
        p[2] = x % 48 < 2 || y % 48 < 2 ? 255 : 30;
        p[3] = (x / 256 + y / 256) % 2 ? 255 : static_cast<uint8_t>(128 + x % 64);
        continue;
      }
      p[0] = Clamp(40 + 180 * fx + 20 * std::sin(two_pi * fy * 3) + noise(0));
      p[1] = Clamp(30 + 200 * fy + noise(1));
      p[2] = Clamp(60 + 120 * fx * fy + noise(2));
      const double dx = fx - 0.5, dy = fy - 0.5;
      p[3] = kind == Texture::PaintedOpaque ? 255 : Clamp(85 + 170 * std::max(0.0, 1 - 1.6 * std::sqrt(dx * dx + dy * dy)) + noise(3));
    }
  }
  return rgba;
}

// The same picture as a container would hold it: the raw chain (bottom row
// first) with the full mip chain, loaded the way image extraction loads it.
ByteBuffer RawChain(const ByteBuffer& rgba) {
  ByteBuffer top(rgba.size());
  const size_t row = size_t{kSide} * 4;
  for (int32_t y = 0; y < kSide; ++y)
    std::copy_n(rgba.begin() + static_cast<ptrdiff_t>(row * static_cast<size_t>(y)), row,
                top.begin() + static_cast<ptrdiff_t>(row * static_cast<size_t>(kSide - 1 - y)));
  TBitmap32 bmp;
  bmp.LoadRaw(top, kSide, kSide, 32, 1);
  bmp.GenerateMips();
  ByteBuffer chain;
  bmp.SaveRaw(chain, 32);
  return chain;
}

const ByteBuffer& Rgba(Texture kind) {
  static ByteBuffer cache[3];
  ByteBuffer& pixels = cache[static_cast<int>(kind)];
  if (pixels.empty()) pixels = PaintRgba(kind);
  return pixels;
}

// Extraction of a texture as PNG: raw chain -> bitmap -> PNG of the top level.
void BmPngExtractTexture(benchmark::State& state) {
  const auto kind = static_cast<Texture>(state.range(0));
  const ByteBuffer chain = RawChain(Rgba(kind));
  size_t bytes = 0;
  for (auto _ : state) {
    TBitmap32 bmp;
    bmp.LoadRaw(chain, kSide, kSide, 32, kChainLevels);
    ByteBuffer png;
    bmp.SaveToPng(png);
    bytes = png.size();
    benchmark::DoNotOptimize(png.data());
  }
  state.counters["png_bytes"] = static_cast<double>(bytes);
}

// Insertion of a texture from PNG: PNG -> bitmap -> box-filter mip chain ->
// raw chain.
void BmPngInsertTexture(benchmark::State& state) {
  const auto kind = static_cast<Texture>(state.range(0));
  TBitmap32 source;
  source.LoadRaw(RawChain(Rgba(kind)), kSide, kSide, 32, 1);
  ByteBuffer png;
  source.SaveToPng(png);
  size_t bytes = 0;
  for (auto _ : state) {
    TBitmap32 bmp;
    bmp.LoadFromPng(png);
    bmp.GenerateMips();
    ByteBuffer raw;
    bmp.SaveRaw(raw, 32);
    bytes = raw.size();
    benchmark::DoNotOptimize(raw.data());
  }
  state.counters["raw_bytes"] = static_cast<double>(bytes);
}

void BmPngImageMagickConvert(benchmark::State& state) {
  const auto kind = static_cast<Texture>(state.range(0));
  if (std::system("convert -version >/dev/null 2>&1") != 0) {
    state.SkipWithError("ImageMagick's convert is not installed");
    return;
  }
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("quarvel-png-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path raw = dir / "top.rgba";
  const fs::path png = dir / "top.png";
  const ByteBuffer& rgba = Rgba(kind);
  std::ofstream(raw, std::ios::binary).write(reinterpret_cast<const char*>(rgba.data()), static_cast<std::streamsize>(rgba.size()));
  const std::string command = "convert -size " + std::to_string(kSide) + "x" + std::to_string(kSide) + " -depth 8 rgba:" +
                              raw.string() + " " + png.string();
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("convert failed");
      break;
    }
  }
  std::error_code ignored;
  state.counters["png_bytes"] = static_cast<double>(fs::file_size(png, ignored));
  fs::remove_all(dir, ignored);
}

// Arguments: 0 painted with alpha, 1 painted opaque, 2 interface.
BENCHMARK(BmPngExtractTexture)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BmPngInsertTexture)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BmPngImageMagickConvert)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// The micro benchmarks share one executable; another file may bring its own
// main, which then takes the place of this one.
__attribute__((weak)) int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
