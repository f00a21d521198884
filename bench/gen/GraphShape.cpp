// The "graph" shape: many small containers linked by references. A random
// tree of XNode containers (each child listed in its parent's Children
// collection), about half of them with their own XTransform, and a pool of
// XMaterial containers shared by many nodes, so the references form a DAG.
// Strings: a distinct name per node, tags and layer names repeated from small
// vocabularies, a few with characters that need escaping or are not ASCII.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "ArchiveText.h"
#include "Shapes.h"
#include "Values.h"

namespace quarvel::bench {

namespace {

enum Kind : uint32_t { Node = 0, Transform = 1, Material = 2 };
const std::vector<std::string> kGraphTypes = {"XNode", "XTransform", "XMaterial"};

constexpr uint32_t kNone = UINT32_MAX;

uint32_t MakeRef(Kind kind, uint32_t index) { return (static_cast<uint32_t>(kind) << 30) | index; }
Kind RefKind(uint32_t ref) { return static_cast<Kind>(ref >> 30); }
uint32_t RefIndex(uint32_t ref) { return ref & 0x3FFFFFFFu; }

// Texts that exercise the archive's escapes and multi-byte UTF-8.
const std::array<const char*, 8> kSpecialTexts = {
    "R&D", "a<b>c", "say \"hi\"", "it's", "Gr\xC3\xB6\xC3\x9F" "e", "caf\xC3\xA9", "\xE6\x97\xA5\xE6\x9C\xAC", "x & y < z"};

std::vector<std::string> MakeWords(Random& rng, size_t count) {
  static const char* syllables[] = {"ka", "lo", "mi", "ren", "tu", "vo", "sha", "dri",
                                    "pel", "gon", "zu", "bex", "an", "or", "el", "ix"};
  std::vector<std::string> words;
  for (size_t i = 0; i < count; ++i) {
    std::string w;
    const int parts = static_cast<int>(rng.Between(2, 4));
    for (int p = 0; p < parts; ++p) w += syllables[rng.Below(16)];
    words.push_back(w);
  }
  return words;
}

struct Graph {
  size_t nodes = 0, transforms = 0, materials = 0;
  std::vector<uint32_t> child_start;  // children of node i: child_list[child_start[i] .. child_start[i+1])
  std::vector<uint32_t> child_list;
  std::vector<uint32_t> transform_of;  // kNone when the node has none
  std::vector<uint32_t> material_of;   // kNone when the node has none
};

Graph BuildGraph(Random& rng, size_t total) {
  Graph g;
  g.materials = total >= 10 ? std::max<size_t>(4, total / 200) : 0;
  const size_t rest = total - g.materials;
  g.nodes = std::max<size_t>(1, (2 * rest + 2) / 3);
  g.transforms = rest - g.nodes;

  // Random recursive tree: node i hangs below a uniformly chosen earlier node
  // (depth grows like log n, branching varies).
  std::vector<uint32_t> parent(g.nodes, kNone);
  std::vector<uint32_t> child_count(g.nodes, 0);
  for (size_t i = 1; i < g.nodes; ++i) {
    parent[i] = static_cast<uint32_t>(rng.Below(i));
    ++child_count[parent[i]];
  }
  g.child_start.assign(g.nodes + 1, 0);
  for (size_t i = 0; i < g.nodes; ++i) g.child_start[i + 1] = g.child_start[i] + child_count[i];
  g.child_list.resize(g.nodes ? g.nodes - 1 : 0);
  std::vector<uint32_t> fill(g.child_start.begin(), g.child_start.end() - 1);
  for (size_t i = 1; i < g.nodes; ++i) g.child_list[fill[parent[i]]++] = static_cast<uint32_t>(i);

  // Exactly `transforms` nodes get a transform (selection sampling).
  g.transform_of.assign(g.nodes, kNone);
  size_t needed = g.transforms;
  uint32_t next_transform = 0;
  for (size_t i = 0; i < g.nodes && needed; ++i) {
    if (rng.Below(g.nodes - i) < needed) {
      g.transform_of[i] = next_transform++;
      --needed;
    }
  }

  // Every material is used at least once; the rest skew towards a few
  // popular ones, and one node in ten has none.
  g.material_of.assign(g.nodes, kNone);
  for (size_t i = 0; i < g.nodes && g.materials; ++i) {
    if (i < g.materials) {
      g.material_of[i] = static_cast<uint32_t>(i);
    } else if (!rng.Chance(0.1)) {
      const double u = rng.Unit();
      g.material_of[i] = static_cast<uint32_t>(static_cast<double>(g.materials) * u * u);
    }
  }
  return g;
}

// The order in which the decoder meets the containers: depth first from the
// root, each node's references in field order (transform, material,
// children); a container already met is not met again.
std::vector<uint32_t> DecoderOrder(const Graph& g) {
  std::vector<uint32_t> order;
  order.reserve(g.nodes + g.transforms + g.materials);
  std::vector<uint8_t> material_met(g.materials, 0);
  std::vector<uint32_t> stack = {MakeRef(Node, 0)};
  while (!stack.empty()) {
    const uint32_t ref = stack.back();
    stack.pop_back();
    if (RefKind(ref) == Material) {
      if (material_met[RefIndex(ref)]) continue;
      material_met[RefIndex(ref)] = 1;
    }
    order.push_back(ref);
    if (RefKind(ref) != Node) continue;
    const uint32_t i = RefIndex(ref);
    for (uint32_t c = g.child_start[i + 1]; c > g.child_start[i]; --c) stack.push_back(MakeRef(Node, g.child_list[c - 1]));
    if (g.material_of[i] != kNone) stack.push_back(MakeRef(Material, g.material_of[i]));
    if (g.transform_of[i] != kNone) stack.push_back(MakeRef(Transform, g.transform_of[i]));
  }
  return order;
}

class GraphWriter {
 public:
  GraphWriter(const GraphOptions& options, const Graph& graph)
      : graph_(graph), rng_(options.seed * 7919 + 17), archive_(options.out), numbering_(kGraphTypes.size()) {
    Random words_rng(options.seed + 101);
    tags_ = MakeWords(words_rng, 800);
    layer_names_ = MakeWords(words_rng, 12);
    name_words_ = MakeWords(words_rng, 300);
  }

  Summary Write() {
    const std::vector<uint32_t> order = DecoderOrder(graph_);
    // Ids follow the decoder's order; positions the encoder's numbering.
    node_id_.assign(graph_.nodes, 0);
    transform_id_.assign(graph_.transforms, 0);
    material_id_.assign(graph_.materials, 0);
    std::vector<uint32_t> rank_in_type(order.size());
    for (uint32_t k = 0; k < order.size(); ++k) {
      rank_in_type[k] = numbering_.Add(RefKind(order[k]));
      IdSlot(order[k]) = k;
    }
    node_pos_.assign(graph_.nodes, 0);
    transform_pos_.assign(graph_.transforms, 0);
    material_pos_.assign(graph_.materials, 0);
    for (uint32_t k = 0; k < order.size(); ++k) PositionSlot(order[k]) = numbering_.Position(RefKind(order[k]), rank_in_type[k]);

    archive_.Begin(kGraphTypes);
    for (uint32_t ref : order) {
      switch (RefKind(ref)) {
        case Node: WriteNode(RefIndex(ref)); break;
        case Transform: WriteTransform(RefIndex(ref)); break;
        case Material: WriteMaterial(RefIndex(ref)); break;
      }
    }
    Summary s;
    s.shape = "graph";
    s.containers = order.size();
    s.archive_bytes = archive_.End();
    s.extra_json = ",\"nodes\":" + std::to_string(graph_.nodes) + ",\"transforms\":" + std::to_string(graph_.transforms) +
                   ",\"materials\":" + std::to_string(graph_.materials) + ",\"null_children\":" + std::to_string(null_children_);
    return s;
  }

 private:
  uint32_t& IdSlot(uint32_t ref) {
    switch (RefKind(ref)) {
      case Node: return node_id_[RefIndex(ref)];
      case Transform: return transform_id_[RefIndex(ref)];
      default: return material_id_[RefIndex(ref)];
    }
  }
  uint32_t& PositionSlot(uint32_t ref) {
    switch (RefKind(ref)) {
      case Node: return node_pos_[RefIndex(ref)];
      case Transform: return transform_pos_[RefIndex(ref)];
      default: return material_pos_[RefIndex(ref)];
    }
  }

  std::string NodeName(uint32_t i) {
    std::string name = "node" + std::to_string(i) + "_" + name_words_[rng_.Below(name_words_.size())];
    if (rng_.Chance(0.01)) name += std::string(" ") + kSpecialTexts[rng_.Below(kSpecialTexts.size())];
    return name;
  }

  std::string Tag() {
    if (rng_.Chance(0.05)) return "";
    if (rng_.Chance(0.02)) return kSpecialTexts[rng_.Below(kSpecialTexts.size())];
    return tags_[rng_.Below(tags_.size())];
  }

  // A reference field: the target's position as a varint (0 for none).
  void Reference(std::string_view field, uint32_t id, uint32_t position, bool present) {
    guard_.PushVarint(present ? position : 0);
    if (present) {
      const std::string id_text = IdText(id);
      archive_.AttributeField(field, {{"href", id_text}});
    } else {
      archive_.AttributeField(field, {});
    }
  }

  void WriteNode(uint32_t i) {
    guard_.StartContainer();
    archive_.BeginObject("XNode", IdText(node_id_[i]));
    guard_.PushUnknown();
    archive_.TextField("Name", NodeName(i));
    archive_.TextField("Flags", PickHex(rng_, guard_, /*string_follows=*/true));
    guard_.PushUnknown();
    archive_.TextField("Tag", Tag());
    archive_.TextField("Visible", PickBool(rng_, guard_, 0.9));
    const uint32_t t = graph_.transform_of[i];
    Reference("Transform", t != kNone ? transform_id_[t] : 0, t != kNone ? transform_pos_[t] : 0, t != kNone);
    archive_.TextField("LodBias", PickFloat(rng_, guard_, -4, 4, 2));
    archive_.TextField("Priority", PickInt(rng_, guard_, -100, 100000));
    archive_.TextField("Selectable", PickBool(rng_, guard_, 0.5));
    const uint32_t m = graph_.material_of[i];
    Reference("Material", m != kNone ? material_id_[m] : 0, m != kNone ? material_pos_[m] : 0, m != kNone);
    WriteChildren(i);
    archive_.EndObject("XNode");
  }

  // The Children collection: a count, then one varint per child. Positions
  // are fixed by the numbering, so where a run of them would spell "CTNR" an
  // empty reference (a 0 byte, an element without "href") goes in between.
  void WriteChildren(uint32_t i) {
    std::vector<uint32_t> children(graph_.child_list.begin() + graph_.child_start[i],
                                   graph_.child_list.begin() + graph_.child_start[i + 1]);
    std::vector<uint32_t> items;  // node index, or kNone for an empty reference
    size_t count = children.size();
    for (;;) {
      CtnrGuard trial = guard_;
      trial.PushVarint(static_cast<uint32_t>(count));
      items.clear();
      for (uint32_t c : children) {
        uint8_t bytes[5];
        const size_t n = CtnrGuard::EncodeVarint(node_pos_[c], bytes);
        if (trial.WouldMatch(bytes, n)) {
          const uint8_t zero = 0;
          trial.Push(&zero, 1);
          items.push_back(kNone);
        }
        trial.Push(bytes, n);
        items.push_back(c);
      }
      if (items.size() == count) {
        guard_ = trial;
        break;
      }
      count = items.size();
    }
    for (uint32_t item : items) {
      if (item == kNone) {
        ++null_children_;
        archive_.AttributeField("Children", {});
      } else {
        const std::string id_text = IdText(node_id_[item]);
        archive_.AttributeField("Children", {{"href", id_text}});
      }
    }
  }

  void WriteTransform(uint32_t t) {
    guard_.StartContainer();
    archive_.BeginObject("XTransform", IdText(transform_id_[t]));
    std::string position = PickFloat(rng_, guard_, -1000, 1000, 2);
    position += ' ' + PickFloat(rng_, guard_, -1000, 1000, 2);
    position += ' ' + PickFloat(rng_, guard_, -50, 200, 3);
    archive_.TextField("Position", position);
    std::string rotation = PickFloat(rng_, guard_, -1, 1, 4);
    for (int k = 0; k < 3; ++k) rotation += ' ' + PickFloat(rng_, guard_, -1, 1, 4);
    archive_.TextField("Rotation", rotation);
    archive_.TextField("Scale", PickFloat(rng_, guard_, 0.25, 4, 3));
    const std::string x = PickFloat(rng_, guard_, -8, 8, 1);
    const std::string y = PickFloat(rng_, guard_, -8, 8, 1);
    const std::string z = PickFloat(rng_, guard_, -8, 8, 1);
    archive_.AttributeField("Pivot", {{"X", x}, {"Y", y}, {"Z", z}});
    archive_.TextField("Order", PickInt(rng_, guard_, 0, 5));
    archive_.EndObject("XTransform");
  }

  void WriteMaterial(uint32_t m) {
    guard_.StartContainer();
    archive_.BeginObject("XMaterial", IdText(material_id_[m]));
    guard_.PushUnknown();
    archive_.TextField("Name", "mat" + std::to_string(m) + "_" + tags_[rng_.Below(tags_.size())]);
    archive_.TextField("Diffuse", PickHex(rng_, guard_));
    const uint32_t layers = static_cast<uint32_t>(rng_.Between(1, 3));
    guard_.PushVarint(layers);
    for (uint32_t k = 0; k < layers; ++k) {
      guard_.PushUnknown();
      const std::string& name = layer_names_[rng_.Below(layer_names_.size())];
      const std::string weight = PickUInt8(rng_, guard_, 0, 255, /*string_follows=*/k + 1 < layers);
      archive_.AttributeField("Layers", {{"Name", name}, {"Weight", weight}});
    }
    archive_.TextField("Shininess", PickFloat(rng_, guard_, 1, 128, 1));
    archive_.TextField("Opaque", PickBool(rng_, guard_, 0.8));
    archive_.EndObject("XMaterial");
  }

  const Graph& graph_;
  Random rng_;
  ArchiveText archive_;
  Numbering numbering_;
  CtnrGuard guard_;
  std::vector<std::string> tags_, layer_names_, name_words_;
  std::vector<uint32_t> node_id_, transform_id_, material_id_;
  std::vector<uint32_t> node_pos_, transform_pos_, material_pos_;
  size_t null_children_ = 0;
};

}  // namespace

Summary WriteGraph(const GraphOptions& options) {
  if (options.containers < 1 || options.containers > (1u << 30)) throw std::invalid_argument("graph: containers out of range");
  Random rng(options.seed);
  const Graph graph = BuildGraph(rng, options.containers);
  GraphWriter writer(options, graph);
  return writer.Write();
}

}  // namespace quarvel::bench
