// The "image" shape: a root node and several XImage containers, 24-bit
// (format 0) and 32-bit (format 1), up to max_size x max_size, each with its
// full mip chain as the program's raw layout (levels top first, each level's
// rows bottom first, R G B [A] bytes) in a packed XBase64Byte list.
//
// Pixels are smooth gradients with a little noise, like a painted texture.
// The mip levels are made exactly as the program's own mip generator makes
// them (a box filter over the top level, truncated), so a picture written as
// PNG and read back rebuilds the same bytes. One channel (blue for format 0,
// alpha for format 1) stays within 85..255: every four consecutive raw bytes
// then hold a byte that no letter of "CTNR" has, so no pixel run can look
// like a container start, on any level.
//
// Beside the archive, for the peer tools: the raw chains of all images one
// after another (for base64) and each top level as raw RGB or RGBA, top row
// first (for ImageMagick).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "ArchiveText.h"
#include "LinkNode.h"
#include "Shapes.h"
#include "Values.h"

namespace quarvel::bench {

namespace {

struct ImageSpec {
  const char* name;
  int width_div, height_div;  // size = max_size / div
  int format;                 // 0: R8G8B8, 1: A8R8G8B8
};

constexpr ImageSpec kImages[] = {
    {"Textures/ship/hull_albedo.tga", 1, 1, 1}, {"Textures/ship/sail_color.tga", 1, 1, 0},
    {"Textures/fx/smoke.tga", 2, 2, 1},         {"Textures/terrain/cliff.tga", 1, 2, 0},
    {"Textures/ui/icons.tga", 4, 4, 1},         {"Textures/ui/bar.tga", 8, 16, 0},
};

uint8_t Clamp(double v, int low, int high) {
  return static_cast<uint8_t>(std::clamp(static_cast<int>(std::lround(v)), low, high));
}

// Top level, row 0 on top, 4 bytes R G B A per pixel.
std::vector<uint8_t> PaintTopLevel(Random& rng, int w, int h, int format) {
  std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
  const double two_pi = 6.283185307179586;
  for (int y = 0; y < h; ++y) {
    const double fy = h > 1 ? static_cast<double>(y) / (h - 1) : 0;
    const double wave_y = std::sin(two_pi * fy * 3);
    for (int x = 0; x < w; ++x) {
      const double fx = w > 1 ? static_cast<double>(x) / (w - 1) : 0;
      const uint64_t n = rng.Next();
      auto noise = [&](int k) { return static_cast<double>((n >> (8 * k)) % 7) - 3; };
      uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 4];
      p[0] = Clamp(40 + 180 * fx + 20 * wave_y + noise(0), 0, 255);
      p[1] = Clamp(30 + 200 * fy + noise(1), 0, 255);
      const double dx = fx - 0.5, dy = fy - 0.5;
      const double radial = std::max(0.0, 1 - 1.6 * std::sqrt(dx * dx + dy * dy));
      if (format == 0) {
        p[2] = Clamp(85 + 170 * (0.5 + 0.5 * std::sin(two_pi * (fx + fy) * 2)) + noise(2), 85, 255);
        p[3] = 255;
      } else {
        p[2] = Clamp(60 + 120 * fx * fy + noise(2), 0, 255);
        p[3] = Clamp(85 + 170 * radial + noise(3), 85, 255);
      }
    }
  }
  return px;
}

// One mip level by the program's rule: a box filter over the TOP level, each
// byte's sum times the single-precision value of 1/(bx*by), truncated.
std::vector<uint8_t> MipLevel(const std::vector<uint8_t>& top, int top_w, int top_h, int w, int h) {
  std::vector<uint8_t> level(static_cast<size_t>(w) * h * 4);
  const int bx = top_w / w, by = top_h / h;
  const double factor = static_cast<double>(1.0f / static_cast<float>(bx * by));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint64_t sum[4] = {0, 0, 0, 0};
      for (int yy = y * by; yy < y * by + by; ++yy) {
        const uint8_t* row = &top[(static_cast<size_t>(yy) * top_w + static_cast<size_t>(x) * bx) * 4];
        for (int xx = 0; xx < bx; ++xx)
          for (int c = 0; c < 4; ++c) sum[c] += row[xx * 4 + c];
      }
      for (int c = 0; c < 4; ++c)
        level[(static_cast<size_t>(y) * w + x) * 4 + c] = static_cast<uint8_t>(static_cast<double>(sum[c]) * factor);
    }
  }
  return level;
}

// Appends one level in the raw layout: rows bottom first.
void AppendRaw(std::vector<uint8_t>& out, const std::vector<uint8_t>& px, int w, int h, int bytes_per_pixel) {
  for (int y = h - 1; y >= 0; --y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < bytes_per_pixel; ++c) out.push_back(px[(static_cast<size_t>(y) * w + x) * 4 + c]);
}

std::string Base64(const std::vector<uint8_t>& data) {
  static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((data.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= data.size(); i += 3) {
    const uint32_t v = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
    out += alphabet[v >> 18];
    out += alphabet[(v >> 12) & 63];
    out += alphabet[(v >> 6) & 63];
    out += alphabet[v & 63];
  }
  if (i < data.size()) {
    const bool two = i + 1 < data.size();
    const uint32_t v = (data[i] << 16) | (two ? data[i + 1] << 8 : 0);
    out += alphabet[v >> 18];
    out += alphabet[(v >> 12) & 63];
    out += two ? alphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

void WriteFile(const std::string& path, const uint8_t* data, size_t size, const char* mode) {
  std::FILE* f = std::fopen(path.c_str(), mode);
  if (!f) throw std::runtime_error("cannot create " + path);
  const bool ok = std::fwrite(data, 1, size, f) == size;
  if (std::fclose(f) != 0 || !ok) throw std::runtime_error("cannot write " + path);
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = name.find_last_of('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

}  // namespace

Summary WriteImages(const ImageOptions& options) {
  if (options.max_size < 16) throw std::invalid_argument("image: max size below 16");
  Random rng(options.seed * 131 + 7);
  ArchiveText archive(options.out);
  const std::vector<std::string> types = {"XNode", "XImage"};
  const size_t count = sizeof kImages / sizeof kImages[0];
  archive.Begin(types);
  std::vector<ChildLink> children;
  for (uint32_t k = 0; k < count; ++k) children.push_back({k + 1, k + 2});  // XImage containers follow the one XNode
  WriteLinkNode(archive, rng, 0, "texture_set", "textures", children);

  const std::string chain_path = options.raw_dir + "/chains.raw";
  WriteFile(chain_path, nullptr, 0, "wb");
  std::string images_json;
  size_t raw_bytes = 0;
  for (uint32_t k = 0; k < count; ++k) {
    const ImageSpec& texture = kImages[k];
    const int w = std::max(1, options.max_size / texture.width_div), h = std::max(1, options.max_size / texture.height_div);
    const int levels = 1 + static_cast<int>(std::lround(std::log2(static_cast<double>(std::max(w, h)))));
    const int bytes_per_pixel = texture.format == 0 ? 3 : 4;
    const std::vector<uint8_t> top = PaintTopLevel(rng, w, h, texture.format);

    std::vector<uint8_t> chain;
    AppendRaw(chain, top, w, h, bytes_per_pixel);
    int lw = w, lh = h;
    for (int level = 1; level < levels; ++level) {
      lw = std::max(1, lw / 2);
      lh = std::max(1, lh / 2);
      AppendRaw(chain, MipLevel(top, w, h, lw, lh), lw, lh, bytes_per_pixel);
    }

    CtnrGuard guard;
    guard.StartContainer();
    archive.BeginObject("XImage", IdText(k + 1));
    guard.PushUnknown();
    archive.TextField("Name", texture.name);
    archive.TextField("Width", ForcedInt<int32_t>(guard, w));
    archive.TextField("Height", ForcedInt<int32_t>(guard, h));
    archive.TextField("MipLevels", ForcedInt<int32_t>(guard, levels));
    archive.TextField("Format", ForcedInt<int32_t>(guard, texture.format));
    guard.PushVarint(static_cast<uint32_t>(chain.size()));
    guard.PushRequired(chain.data(), chain.size());
    archive.BeginPacked("Data", chain.size());
    archive.Raw(Base64(chain));
    archive.EndPacked("Data");
    archive.EndObject("XImage");

    WriteFile(chain_path, chain.data(), chain.size(), "ab");
    raw_bytes += chain.size();
    // Top level for ImageMagick: top row first, RGB or RGBA.
    std::vector<uint8_t> flat;
    flat.reserve(static_cast<size_t>(w) * h * bytes_per_pixel);
    for (size_t p = 0; p < static_cast<size_t>(w) * h; ++p)
      for (int c = 0; c < bytes_per_pixel; ++c) flat.push_back(top[p * 4 + c]);
    const std::string top_path = options.raw_dir + "/" + std::to_string(k) + "_" + BaseName(texture.name) +
                                 (bytes_per_pixel == 3 ? ".rgb" : ".rgba");
    WriteFile(top_path, flat.data(), flat.size(), "wb");

    if (!images_json.empty()) images_json += ',';
    images_json += "{\"name\":" + JsonString(texture.name) + ",\"png\":" + JsonString(BaseName(texture.name) + ".png") +
                   ",\"width\":" + std::to_string(w) + ",\"height\":" + std::to_string(h) + ",\"levels\":" +
                   std::to_string(levels) + ",\"format\":" + std::to_string(texture.format) + ",\"raw_bytes\":" +
                   std::to_string(chain.size()) + ",\"top_file\":" + JsonString(top_path) + "}";
  }
  Summary summary;
  summary.shape = "image";
  summary.containers = count + 1;
  summary.archive_bytes = archive.End();
  summary.extra_json = ",\"raw_chain_file\":" + JsonString(chain_path) + ",\"raw_bytes\":" + std::to_string(raw_bytes) +
                       ",\"images\":[" + images_json + "]";
  return summary;
}

}  // namespace quarvel::bench
