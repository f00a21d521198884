// The benchmark inputs: one scheme and three shapes of archive.
//
// Every archive is written in the exact form the program's XOM-to-XML run
// writes (ids id-0, id-1, ... in the order the decoder first meets the
// containers, object elements in that order, the type list in the order the
// encoder numbers containers by), so converting it to XOM and back gives the
// same bytes. All container types are catalogue types without a boundary
// rule of their own: each container ends at the next "CTNR".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quarvel::bench {

// Written as one JSON object on standard output for the benchmark script.
struct Summary {
  std::string shape;
  size_t containers = 0;
  size_t archive_bytes = 0;
  std::string extra_json;  // shape-specific members, already rendered ("" or ",\"k\":v...")
};

// The scheme of every shape; `total_types` above the shapes' own count adds
// filler types (each with a few fields) until the scheme has that many, as a
// game's scheme has hundreds.
void WriteScheme(const std::string& path, size_t total_types = 0);

struct MeshOptions {
  std::string out;
  uint64_t seed = 1;
  size_t target_bytes = 160'000'000;
  bool nine_digits = false;  // floats that need 8 or 9 digits, written in the full-precision form
};
Summary WriteMesh(const MeshOptions& options);

struct GraphOptions {
  std::string out;
  uint64_t seed = 1;
  size_t containers = 100'000;
};
Summary WriteGraph(const GraphOptions& options);

struct ImageOptions {
  std::string out;
  std::string raw_dir;  // raw chains and raw top levels for the peer tools
  uint64_t seed = 1;
  int max_size = 2048;
};
Summary WriteImages(const ImageOptions& options);

// Helpers shared by the shapes.

// Positions the encoder gives containers: grouped by type in type-list
// order, archive order within a type, numbered from 1.
class Numbering {
 public:
  explicit Numbering(size_t type_count) : per_type_(type_count, 0) {}
  // The next container in archive order; returns its rank within its type.
  uint32_t Add(uint32_t type) { return per_type_[type]++; }
  uint32_t Position(uint32_t type, uint32_t rank_in_type) const {
    uint32_t offset = 1;
    for (uint32_t t = 0; t < type; ++t) offset += per_type_[t];
    return offset + rank_in_type;
  }
  uint32_t Count(uint32_t type) const { return per_type_[type]; }
  size_t Total() const {
    size_t n = 0;
    for (uint32_t c : per_type_) n += c;
    return n;
  }

 private:
  std::vector<uint32_t> per_type_;
};

std::string IdText(uint32_t rank);
std::string HexText(uint32_t value);  // 8 upper-case digits
std::string JsonString(const std::string& s);

}  // namespace quarvel::bench
