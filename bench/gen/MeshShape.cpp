// The "mesh" shape: a root node and a few geometry sets, each with large
// packed lists: positions and normals (XVector3f), texture coordinates
// (XVector2f), weights (XFloat) and a triangle index list (XUInt16 for sets
// of at most 65536 vertices, XUInt above). Nearly all of the archive is
// number text, so it measures float formatting and parsing.
//
// Default floats have at most 7 significant digits and read back exactly, so
// the default text comes back unchanged; with nine_digits every float needs 8
// or 9 digits and is written in the full-precision ("-xfloat") form.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "ArchiveText.h"
#include "LinkNode.h"
#include "Shapes.h"
#include "Values.h"

namespace quarvel::bench {

namespace {

enum MeshType : uint32_t { Node, GeoSet, Coords, Normals, TexCoords, Index16, Index32, Weights, TypeCount };
const std::vector<std::string> kMeshTypes = {"XNode",          "XGeoSet",     "XCoord3fSet",    "XNormal3fSet",
                                             "XTexCoord2fSet", "XIndexArray", "XMultiIndexSet", "XWeightSet"};

// Share of the vertices per geometry set.
constexpr double kShares[] = {0.30, 0.25, 0.20, 0.15, 0.06, 0.04};
constexpr size_t kSetCount = sizeof kShares / sizeof kShares[0];
// Containers hanging below each set, in field order.
constexpr MeshType kSetParts[] = {Coords, Normals, TexCoords, Index16 /* or Index32 */, Weights};

const char* const kSetNames[] = {"hull", "deck", "rigging", "cannons", "flag", "lantern"};

class MeshWriter {
 public:
  explicit MeshWriter(const MeshOptions& options)
      : options_(options), rng_(options.seed * 31 + 5), archive_(options.out), numbering_(TypeCount) {}

  Summary Write() {
    PlanSets();
    // Decoder order: root, then each set followed by its five parts.
    struct Entry {
      MeshType type;
      uint32_t rank_in_type;
    };
    std::vector<Entry> order;
    order.push_back({Node, numbering_.Add(Node)});
    for (const Set& set : sets_) {
      order.push_back({GeoSet, numbering_.Add(GeoSet)});
      for (MeshType part : kSetParts) {
        const MeshType t = part == Index16 ? set.index_type : part;
        order.push_back({t, numbering_.Add(t)});
      }
    }
    auto position = [&](size_t k) { return numbering_.Position(order[k].type, order[k].rank_in_type); };

    archive_.Begin(UsedTypes());
    std::vector<ChildLink> children;
    for (size_t s = 0; s < sets_.size(); ++s) {
      const uint32_t id = static_cast<uint32_t>(1 + s * 6);
      children.push_back({id, position(id)});
    }
    WriteLinkNode(archive_, rng_, 0, "mesh_root", "ship", children);
    for (size_t s = 0; s < sets_.size(); ++s) {
      const uint32_t id = static_cast<uint32_t>(1 + s * 6);
      std::vector<ChildLink> parts;
      for (uint32_t p = 1; p <= 5; ++p) parts.push_back({id + p, position(id + p)});
      WriteSet(sets_[s], id, parts);
    }
    Summary summary;
    summary.shape = options_.nine_digits ? "mesh9" : "mesh";
    summary.containers = order.size();
    summary.archive_bytes = archive_.End();
    size_t vertices = 0;
    for (const Set& set : sets_) vertices += set.vertices;
    summary.extra_json = ",\"vertices\":" + std::to_string(vertices) + ",\"floats\":" + std::to_string(floats_written_);
    return summary;
  }

 private:
  struct Set {
    std::string name;
    uint32_t vertices;
    MeshType index_type;
  };

  void PlanSets() {
    // Archive bytes per vertex: 9 floats, 6 indices, their separators.
    const double bytes_per_vertex = options_.nine_digits ? 146.0 : 130.0;
    const double total = std::max(64.0, static_cast<double>(options_.target_bytes) / bytes_per_vertex);
    for (size_t s = 0; s < kSetCount; ++s) {
      Set set;
      set.name = "geoset_" + std::to_string(s) + "_" + kSetNames[s];
      set.vertices = static_cast<uint32_t>(std::max(8.0, std::round(total * kShares[s])));
      set.index_type = set.vertices <= 65536 ? Index16 : Index32;
      sets_.push_back(set);
    }
  }

  // Only types with containers are listed (one of the two index types may
  // have none).
  std::vector<std::string> UsedTypes() const {
    std::vector<std::string> names;
    for (uint32_t t = 0; t < TypeCount; ++t)
      if (numbering_.Count(t) > 0) names.push_back(kMeshTypes[t]);
    return names;
  }

  std::string Float(CtnrGuard& guard, double low, double high, int decimals) {
    ++floats_written_;
    return options_.nine_digits ? PickPreciseFloat(rng_, guard, low, high) : PickFloat(rng_, guard, low, high, decimals);
  }

  void WriteSet(Set& set, uint32_t id, const std::vector<ChildLink>& parts) {
    CtnrGuard guard;
    guard.StartContainer();
    archive_.BeginObject("XGeoSet", IdText(id));
    guard.PushUnknown();
    archive_.TextField("Name", set.name);
    // The vertex count is ours to choose: step past a count whose bytes
    // would complete "CTNR" after the name.
    while (guard.WouldMatchValue(set.vertices)) ++set.vertices;
    archive_.TextField("VertexCount", ForcedInt(guard, set.vertices));
    std::string bounds;
    for (int k = 0; k < 6; ++k) {
      if (k) bounds += ' ';
      bounds += k < 3 ? Float(guard, -500, -499, 4) : Float(guard, 499, 500, 4);
    }
    archive_.TextField("Bounds", bounds);
    static const char* const kPartFields[] = {"Coords", "Normals", "TexCoords", "Triangles", "Weights"};
    for (size_t p = 0; p < parts.size(); ++p) {
      guard.PushVarint(parts[p].position);
      const std::string id_text = IdText(parts[p].id);
      archive_.AttributeField(kPartFields[p], {{"href", id_text}});
    }
    archive_.EndObject("XGeoSet");

    WriteFloatList("XCoord3fSet", "Coords", parts[0].id, set.vertices, 3, -500, 500, 4);
    WriteFloatList("XNormal3fSet", "Normals", parts[1].id, set.vertices, 3, -1, 1, 7);
    WriteFloatList("XTexCoord2fSet", "TexCoords", parts[2].id, set.vertices, 2, 0, 1, 7);
    WriteIndexList(set, parts[3].id);
    WriteFloatList("XWeightSet", "Weights", parts[4].id, set.vertices, 1, 0, 1, 4);
  }

  // One container holding a packed list of `count` values of `width` floats.
  void WriteFloatList(const char* type, const char* field, uint32_t id, uint32_t count, int width, double low, double high,
                      int decimals) {
    CtnrGuard guard;
    guard.StartContainer();
    archive_.BeginObject(type, IdText(id));
    guard.PushVarint(count);
    archive_.BeginPacked(field, count);
    const size_t floats = static_cast<size_t>(count) * static_cast<size_t>(width);
    for (size_t k = 0; k < floats; ++k) {
      if (k) archive_.Raw(' ');
      archive_.Raw(Float(guard, low, high, decimals));
    }
    archive_.EndPacked(field);
    archive_.EndObject(type);
  }

  // Two triangles per vertex over a grid of vertices (rows of `columns`),
  // wrapping around; an index whose bytes would complete "CTNR" is moved to
  // the next vertex.
  void WriteIndexList(const Set& set, uint32_t id) {
    const bool wide = set.index_type == Index32;
    const char* type = wide ? "XMultiIndexSet" : "XIndexArray";
    const uint32_t v = set.vertices;
    const uint32_t columns = std::max<uint32_t>(2, static_cast<uint32_t>(std::sqrt(static_cast<double>(v))));
    const uint32_t cells = v > columns + 1 ? v - columns - 1 : 0;
    const uint32_t count = 6 * v;
    CtnrGuard guard;
    guard.StartContainer();
    archive_.BeginObject(type, IdText(id));
    guard.PushVarint(count);
    archive_.BeginPacked("Indices", count);
    char digits[16];
    for (uint32_t k = 0; k < count; ++k) {
      const uint32_t triangle = k / 3, corner = k % 3;
      uint32_t index;
      if (cells == 0) {
        index = static_cast<uint32_t>(rng_.Below(v));
      } else {
        const uint32_t c = (triangle / 2) % cells;
        static const uint32_t kEven[3] = {0, 1, 2}, kOdd[3] = {1, 3, 2};  // corners of the quad c, c+1, c+columns, c+columns+1
        const uint32_t q = (triangle % 2 ? kOdd : kEven)[corner];
        index = c + (q & 1) + (q >> 1) * columns;
      }
      for (;;) {
        const bool clash = wide ? guard.WouldMatchValue(index) : guard.WouldMatchValue(static_cast<uint16_t>(index));
        if (!clash) break;
        index = (index + 1) % v;
      }
      if (wide) guard.PushValue(index); else guard.PushValue(static_cast<uint16_t>(index));
      if (k) archive_.Raw(' ');
      const int n = std::snprintf(digits, sizeof digits, "%u", index);
      archive_.Raw(std::string_view(digits, static_cast<size_t>(n)));
    }
    archive_.EndPacked("Indices");
    archive_.EndObject(type);
  }

  const MeshOptions& options_;
  Random rng_;
  ArchiveText archive_;
  Numbering numbering_;
  std::vector<Set> sets_;
  size_t floats_written_ = 0;
};

}  // namespace

Summary WriteMesh(const MeshOptions& options) {
  MeshWriter writer(options);
  return writer.Write();
}

}  // namespace quarvel::bench
