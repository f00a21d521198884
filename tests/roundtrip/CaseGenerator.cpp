#include "roundtrip/CaseGenerator.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "image/Bitmap32.h"
#include "image/TextureFormat.h"
#include "roundtrip/ArchiveEdits.h"
#include "support/Rng.h"
#include "roundtrip/ValueTexts.h"
#include "scheme/Scheme.h"

namespace quarvel::test {

namespace {

// ---- The scheme model ---------------------------------------------------------

enum class Shape { Text, Attributes, Collection, Packed, Map, Clip, Channel, Key, Nothing };

// Fields whose values the generator sets itself instead of drawing them.
enum class Role { None, ResourceName, GroupName, ImageName, Width, Height, MipLevels, Format, ImageData };

struct AttrSpec {
  std::string name;
  ValueType type = ValueType::None;
  bool href = false;
};

struct FieldSpec {
  Shape shape = Shape::Text;
  std::string name;
  bool text_form = true;                // items in text form, else attribute form
  ValueType type = ValueType::None;     // text-form and packed value type
  std::vector<AttrSpec> attrs;          // attribute-form values and references
  std::vector<FieldSpec> children;      // sub-fields of clip and channel items
  int xver_gate = -1, nver_gate = -1;   // "Xver" / "Nver" on the field node
  std::string ignored_attr;             // an attribute the program skips, e.g. Xpack="true"
  std::string word;                     // Shape::Nothing: a text that names no value type
  Role role = Role::None;

  // Plain fields (no attributes at all) are matched by name without regard
  // to case and by occurrence; all other single fields by exact name.
  bool Plain() const { return shape == Shape::Text && xver_gate < 0 && nver_gate < 0 && ignored_attr.empty(); }
  bool CaseFree() const {
    return Plain() || shape == Shape::Collection || shape == Shape::Map || shape == Shape::Clip ||
           shape == Shape::Channel;
  }
};

enum class Special { None, Root, ResourceDetails, Resource, Group, Image, Computed };

struct TypeSpec {
  std::string name;
  int parent = -1;  // -1: the scheme root
  std::vector<int> nested;
  bool xdesc = false;
  bool xclass = false;
  int xver = 0;
  std::string guid;
  std::vector<FieldSpec> fields;
  Special special = Special::None;
  bool instantiable = true;
  // Order of the node's children in the scheme text: (is a type, index).
  std::vector<std::pair<bool, size_t>> child_order;
  // Type list: listed whether used or not, and the version the list gives.
  bool listed = false;
  std::optional<int> list_version;
};

// Catalogue names without layout rules of their own: their containers end
// where the next "CTNR" begins.
constexpr std::array<std::string_view, 24> kGenericTypeNames = {
    "XNode",         "XTransform",   "XMaterial",      "XLight",        "XAttribute",   "XBone",
    "XCoordSet",     "XColorSet",    "XNormalSet",     "XTexCoordSet",  "XTextureStage", "XJointTransform",
    "XSkinShape",    "XChildSelector", "XBinModifier", "XDataFloat",    "XUniformTime", "XPointLight",
    "XSceneCamera",  "XCore",        "XPalette",       "XWeightSet",    "XTextureMatrix", "XBuildingShape",
};

// The named resources and the value each starts with, where the layout
// rules look for the name: a 4-byte value, a 12-byte vector, or one varint
// (a string or a reference).
struct ResourceKind {
  std::string_view name;
  ValueType value;  // None: a reference
};
constexpr std::array<ResourceKind, 7> kResourceKinds = {{
    {"XIntResourceDetails", ValueType::XInt},
    {"XUintResourceDetails", ValueType::XUInt},
    {"XFloatResourceDetails", ValueType::XFloat},
    {"XColorResourceDetails", ValueType::XColor4ub},
    {"XVectorResourceDetails", ValueType::XVector3f},
    {"XStringResourceDetails", ValueType::XString},
    {"XContainerResourceDetails", ValueType::None},
}};

constexpr std::array<std::string_view, 16> kFieldWords = {"Pos",  "Kids", "Flags", "Val",  "Link", "Items",
                                                          "Text", "Ref",  "Key",   "Tint", "Mat",  "Box",
                                                          "Map",  "Clip", "Chan",  "Tag"};
constexpr std::array<std::string_view, 8> kAttrWords = {"X", "Y", "Z", "W", "V", "S", "T", "K"};

// Resource names: ids of the program's own form, repeats, blanks inside,
// XML specials and non-ASCII text.
constexpr std::array<std::string_view, 10> kResourceNames = {
    "Health", "Speed", "id-1", "id-2", "a b", "\xCE\xA9", "x&y", "Health", "id", "<R>"};

constexpr std::array<std::string_view, 12> kImageNames = {
    "wood.tga", "tex/wood.tga", "a\\b\\wood.png", "sky", "a.b.c", "bild \xC3\xBC.tga",
    "",         "x:y.tga",      "../up.tga",      "sp ace.dds", "Wood.TGA", "noext"};

std::vector<ValueType> AllValueTypes() {
  std::vector<ValueType> all;
  for (int t = static_cast<int>(ValueType::XInt); t <= static_cast<int>(ValueType::XKey); ++t)
    all.push_back(static_cast<ValueType>(t));
  return all;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Levels of the full mip chain, top included: 1 + log2 of the larger side,
// rounded to the nearest integer.
int32_t FullChainLevels(int32_t w, int32_t h) {
  const int64_t m = std::max(w, h);
  int32_t k = 0;
  while (m * m >= (int64_t{1} << (2 * (k + 1) - 1))) ++k;
  return 1 + k;
}

// The bytes of a chain of a picture format; 0 for a format without one.
size_t ChainSize(int32_t format, int32_t w, int32_t h, int32_t levels) {
  const TextureFormat* f = FindTextureFormat(format);
  return f ? static_cast<size_t>(*ChainBytes(*f, w, h, levels)) : 0;
}

size_t RawChainSize(int32_t w, int32_t h, int32_t bytes_per_pixel, int32_t levels) {
  size_t total = 0;
  for (int32_t i = 0; i < levels; ++i) {
    total += static_cast<size_t>(w) * static_cast<size_t>(h) * static_cast<size_t>(bytes_per_pixel);
    w = std::max(1, w / 2);
    h = std::max(1, h / 2);
  }
  return total;
}

// `utf8` (well-formed) as UTF-16 behind a byte-order mark.
std::string Utf16WithBom(const std::string& utf8, bool big_endian) {
  std::string out;
  auto unit = [&](uint32_t u) {
    const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
    out += big_endian ? hi : lo;
    out += big_endian ? lo : hi;
  };
  unit(0xFEFF);
  for (size_t i = 0; i < utf8.size();) {
    const uint8_t b = static_cast<uint8_t>(utf8[i]);
    const size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    uint32_t cp = n == 1 ? b : n == 2 ? b & 0x1F : n == 3 ? b & 0x0F : b & 0x07;
    for (size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<uint8_t>(utf8[i + k]) & 0x3F);
    i += n;
    if (cp >= 0x10000) {
      unit(0xD800 + ((cp - 0x10000) >> 10));
      unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      unit(cp);
    }
  }
  return out;
}

struct ImageSpec {
  std::string name;
  int32_t width = 1, height = 1, levels = 1, format = 0;
  std::vector<uint8_t> data;

  // Every packed XBase64Byte list of the object itself (not of its items)
  // goes to the image code, the pixel data and any other list alike: with
  // "-ximg-file bin" each non-empty one becomes a file, with a picture kind
  // each that is exactly the chain the image describes.
  size_t bin_files = 0;
  size_t picture_files = 0;
  void CountList(size_t bytes) {
    if (bytes == 0) return;
    ++bin_files;
    if (bytes == ChainSize(format, width, height, levels)) ++picture_files;
  }
};

struct ObjectSpec {
  int type = 0;
  std::string id;
  std::optional<ImageSpec> image;
  std::string body;  // the field elements
  std::optional<int> xid;
  bool no_ctnr = false;
  std::optional<int> zver;
};

// One field element (or several lines of them) in an object or item, with
// the name that groups it for reordering.
struct Entry {
  std::string group;
  std::string text;
};

// ---- The builder -------------------------------------------------------------

class CaseBuilder {
 public:
  // Indentation depth of an object's field elements.
  static constexpr int kObjectDepth = 3;

  explicit CaseBuilder(uint64_t seed) : rng_(seed) {}

  GeneratedCase Build() {
    with_type_list_ = rng_.Percent(85);
    line_end_ = rng_.Pick({"\n", "\n", "\r\n", ""});
    indent_ = rng_.Pick({"  ", "\t", ""});
    MakeScheme();
    MakeObjects();
    PlaceObjects();
    GeneratedCase c;
    c.scheme = SchemeText();
    c.archive = ArchiveText();
    c.objects = objects_.size();
    for (const ObjectSpec& o : objects_) {
      if (o.no_ctnr) ++c.unprefixed;
      if (!o.image) continue;
      ++c.images;
      c.image_files += o.image->bin_files;
      c.picture_files += o.image->picture_files;
    }
    c.summary = std::to_string(types_.size()) + " types, " + std::to_string(objects_.size()) + " objects, " +
                std::to_string(c.images) + " images, " + (with_type_list_ ? "type list, " : "no type list, ") +
                std::to_string(c.archive.size()) + " archive bytes";
    return c;
  }

 private:
  // ---- Scheme ----

  int AddType(std::string name, int parent, Special special) {
    TypeSpec t;
    t.name = std::move(name);
    t.parent = parent;
    t.special = special;
    t.xver = rng_.Range(0, 4);
    char guid[48];
    const uint64_t a = rng_.Next(), b = rng_.Next();
    std::snprintf(guid, sizeof guid, "{%08X-%04X-%04X-%04X-%012llX}", static_cast<uint32_t>(a),
                  static_cast<uint32_t>(a >> 32) & 0xFFFF, static_cast<uint32_t>(a >> 48),
                  static_cast<uint32_t>(b) & 0xFFFF, static_cast<unsigned long long>(b >> 16));
    t.guid = guid;
    types_.push_back(std::move(t));
    const int index = static_cast<int>(types_.size()) - 1;
    if (parent >= 0) types_[static_cast<size_t>(parent)].nested.push_back(index);
    return index;
  }

  std::string NewFieldName() {
    return std::string(rng_.Pick(std::span<const std::string_view>(kFieldWords))) + std::to_string(++name_counter_);
  }

  ValueType RandomTextType() {
    if (rng_.Percent(2)) return ValueType::XBase64Byte;  // reads and writes nothing outside a packed list
    ValueType t;
    do t = rng_.Pick(all_types_);
    while (t == ValueType::XBase64Byte);
    return t;
  }

  std::vector<AttrSpec> RandomAttrs(bool allow_empty) {
    std::vector<AttrSpec> attrs;
    const uint32_t n = (allow_empty && rng_.Percent(15)) ? 0 : 1 + rng_.Below(4);
    for (uint32_t i = 0; i < n; ++i) {
      AttrSpec a;
      a.href = rng_.Percent(30);
      a.name = a.href ? "href" : std::string(rng_.Pick(std::span<const std::string_view>(kAttrWords))) + std::to_string(i);
      if (a.href && std::any_of(attrs.begin(), attrs.end(), [](const AttrSpec& x) { return x.href; })) {
        a.href = false;  // one reference per element: the attribute has one name
        a.name = "R" + std::to_string(i);
      }
      if (!a.href) a.type = RandomTextType();
      attrs.push_back(a);
    }
    return attrs;
  }

  FieldSpec RandomField(int depth) {
    FieldSpec f;
    f.name = NewFieldName();
    const uint32_t r = rng_.Below(100);
    if (r < 30) {
      f.shape = Shape::Text;
      f.type = RandomTextType();
    } else if (r < 50) {
      f.shape = Shape::Attributes;
      f.text_form = false;
      f.attrs = RandomAttrs(false);
    } else if (r < 62) {
      f.shape = Shape::Collection;
    } else if (r < 72) {
      // Items with sub-fields, two levels deep at most.
      f.shape = depth >= 2 ? Shape::Map : rng_.Percent(50) ? Shape::Clip : Shape::Channel;
    } else if (r < 84) {
      f.shape = Shape::Packed;
      f.type = rng_.Percent(20) ? ValueType::XBase64Byte : rng_.Pick(all_types_);
    } else if (r < 90) {
      f.shape = Shape::Map;
    } else if (r < 97) {
      f.shape = Shape::Key;
      f.type = rng_.Percent(50) ? ValueType::XKey : rng_.Pick(all_types_);
      if (f.type == ValueType::XBase64Byte) f.type = ValueType::XKey;
    } else {
      f.shape = Shape::Nothing;
      f.word = rng_.Pick({"XImage", "xint", "Junk"});
    }
    if (f.shape == Shape::Collection || f.shape == Shape::Map || f.shape == Shape::Clip) {
      // Clip items in text form hold their value and their sub-fields as
      // mixed content; keep them rare.
      f.text_form = f.shape == Shape::Clip ? rng_.Percent(10) : rng_.Percent(50);
      if (f.text_form)
        f.type = RandomTextType();
      else
        f.attrs = RandomAttrs(f.shape == Shape::Clip);
    }
    if (f.shape == Shape::Clip || f.shape == Shape::Channel) {
      f.children = RandomFields(1 + rng_.Below(3), depth + 1, false);
    }
    if (!ItemReadsBytes(f)) {
      // The reader allows at most one item per byte left in the container,
      // so that a damaged count cannot make it write elements without end;
      // items that read no bytes at all could not be read back.
      if (f.shape == Shape::Clip || f.shape == Shape::Channel)
        f.children.push_back(TextField(NewFieldName(), ValueType::XInt));
      else if (f.text_form)
        f.type = ValueType::XInt;
      else
        f.attrs.push_back(AttrSpec{"N9", ValueType::XInt, false});
    }
    if ((f.shape == Shape::Text || f.shape == Shape::Attributes) && rng_.Percent(5))
      f.ignored_attr = rng_.Pick({"Xpack=\"true\"", "Note=\"kept out\""});
    return f;
  }

  // Whether one value or item of `f` takes bytes in the container (a single
  // XBase64Byte value takes none).
  static bool OwnValuesReadBytes(const FieldSpec& f) {
    if (f.shape == Shape::Channel || f.shape == Shape::Nothing) return false;
    if (f.text_form) return f.type != ValueType::XBase64Byte;
    return std::any_of(f.attrs.begin(), f.attrs.end(),
                       [](const AttrSpec& a) { return a.href || a.type != ValueType::XBase64Byte; });
  }
  static bool ReadsBytes(const FieldSpec& f) {
    switch (f.shape) {
      case Shape::Text:
      case Shape::Attributes:
        return OwnValuesReadBytes(f);
      case Shape::Nothing:
        return false;
      default:
        return true;  // a count at least
    }
  }
  static bool ItemReadsBytes(const FieldSpec& f) {
    switch (f.shape) {
      case Shape::Collection:
      case Shape::Map:
      case Shape::Clip:
      case Shape::Channel:
        return OwnValuesReadBytes(f) || std::any_of(f.children.begin(), f.children.end(), ReadsBytes);
      default:
        return true;
    }
  }

  // `count` fields; with `gates`, some carry "Xver" or "Nver". Now and then
  // two plain fields share a name, which the archive then repeats.
  std::vector<FieldSpec> RandomFields(uint32_t count, int depth, bool gates) {
    std::vector<FieldSpec> fields;
    for (uint32_t i = 0; i < count; ++i) {
      FieldSpec f = RandomField(depth);
      if (gates && rng_.Percent(15)) {
        if (rng_.Percent(50))
          f.xver_gate = rng_.Range(0, 5);
        else
          f.nver_gate = rng_.Range(0, 5);
      }
      fields.push_back(std::move(f));
      if (rng_.Percent(8) && fields.back().Plain()) {
        FieldSpec twin;
        twin.shape = Shape::Text;
        twin.name = fields.back().name;
        twin.type = RandomTextType();
        fields.push_back(std::move(twin));
      }
    }
    return fields;
  }

  FieldSpec TextField(std::string name, ValueType type, Role role = Role::None) {
    FieldSpec f;
    f.name = std::move(name);
    f.type = type;
    f.role = role;
    return f;
  }

  FieldSpec ReferenceField(std::string name, Shape shape) {
    FieldSpec f;
    f.name = std::move(name);
    f.shape = shape;
    f.text_form = false;
    f.attrs.push_back(AttrSpec{"href", ValueType::None, true});
    return f;
  }

  void AppendExtraFields(TypeSpec& t, uint32_t max) {
    std::vector<FieldSpec> extra = RandomFields(rng_.Below(max + 1), 0, true);
    for (FieldSpec& f : extra) t.fields.push_back(std::move(f));
  }

  // A parent for a type that may sit below another type: the root container
  // class, or a generic type that may have subtypes.
  int RandomParent(const std::vector<int>& generic) {
    if (generic.empty() || rng_.Percent(55)) return 0;
    return rng_.Pick(generic);
  }

  void MakeScheme() {
    game_ = rng_.Pick({"WUM", "W4", "WB", "WR", "", "W3DGC", "zz"});
    const int root = AddType("XContainer", -1, Special::Root);
    types_[0].xclass = true;
    types_[0].instantiable = false;
    if (rng_.Percent(25)) types_[0].fields = RandomFields(1 + rng_.Below(2), 0, false);

    // Generic types, some nested inside others (their fields inherited).
    std::vector<std::string_view> names(kGenericTypeNames.begin(), kGenericTypeNames.end());
    rng_.Shuffle(names);
    const uint32_t generic_count = 1 + rng_.Below(5);
    std::vector<int> generic;
    for (uint32_t i = 0; i < generic_count; ++i) {
      const int t = AddType(std::string(names[i]), RandomParent(generic), Special::None);
      generic.push_back(t);
    }
    for (int t : generic) {
      TypeSpec& plan = types_[static_cast<size_t>(t)];
      plan.fields = RandomFields(rng_.Below(6), 0, true);
      // Most generic types can refer to others, so the graph grows.
      if (rng_.Percent(70)) {
        FieldSpec kids = ReferenceField(NewFieldName(), rng_.Percent(70) ? Shape::Collection : Shape::Map);
        if (rng_.Percent(30)) kids.attrs.insert(kids.attrs.begin(), AttrSpec{"W0", RandomTextType(), false});
        const size_t at = rng_.Below(static_cast<uint32_t>(plan.fields.size() + 1));
        plan.fields.insert(plan.fields.begin() + static_cast<std::ptrdiff_t>(at), std::move(kids));
      }
    }

    if (rng_.Percent(45)) {
      // Named resources, directly inside "XResourceDetails".
      const int details = AddType("XResourceDetails", root, Special::ResourceDetails);
      types_[static_cast<size_t>(details)].instantiable = false;
      types_[static_cast<size_t>(details)].xclass = true;
      std::vector<ResourceKind> kinds(kResourceKinds.begin(), kResourceKinds.end());
      rng_.Shuffle(kinds);
      const uint32_t count = 1 + rng_.Below(3);
      for (uint32_t i = 0; i < count; ++i) {
        const int t = AddType(std::string(kinds[i].name), details, Special::Resource);
        TypeSpec& plan = types_[static_cast<size_t>(t)];
        if (kinds[i].value == ValueType::None)
          plan.fields.push_back(ReferenceField("Target", Shape::Attributes));
        else
          plan.fields.push_back(TextField("Value", kinds[i].value));
        plan.fields.push_back(TextField("Name", ValueType::XString, Role::ResourceName));
        AppendExtraFields(plan, 3);
      }
    }
    if (rng_.Percent(40)) {
      // "XGroup": a varint, a list of varints, 20 bytes, then the name that
      // prefixes the ids of the group and of what it meets first.
      const int t = AddType("XGroup", RandomParent(generic), Special::Group);
      TypeSpec& plan = types_[static_cast<size_t>(t)];
      plan.fields.push_back(rng_.Percent(50) ? TextField("Kind", ValueType::XString)
                                             : ReferenceField("Parent", Shape::Attributes));
      plan.fields.push_back(ReferenceField("Children", Shape::Collection));
      plan.fields.push_back(TextField("Box", ValueType::XVector4f));
      plan.fields.push_back(TextField("Flags", ValueType::XUInt));
      plan.fields.push_back(TextField("Name", ValueType::XString, Role::GroupName));
      AppendExtraFields(plan, 2);
    }
    if (rng_.Percent(35)) {
      // Types whose layout rules compute where their containers end, so a
      // container without the prefix may follow them: their fields are
      // exactly what the rules read, directly inside "XContainer".
      std::vector<std::string_view> kinds = {"XIndexSet", "XIndexSet8", "XAlphaTest"};
      rng_.Shuffle(kinds);
      for (uint32_t i = 0, n = 1 + rng_.Below(2); i < n; ++i) {
        const int t = AddType(std::string(kinds[i]), root, Special::Computed);
        TypeSpec& plan = types_[static_cast<size_t>(t)];
        FieldSpec list;
        list.name = "Indices";
        list.shape = Shape::Packed;
        if (kinds[i] == "XIndexSet") {  // after L; +2L
          list.type = rng_.Pick({ValueType::XUInt16, ValueType::XInt16});
          plan.fields.push_back(std::move(list));
        } else if (kinds[i] == "XIndexSet8") {  // after L; +L
          list.type = rng_.Pick({ValueType::XUInt8, ValueType::XInt8, ValueType::XBool});
          plan.fields.push_back(std::move(list));
        } else {  // after L; +8
          plan.fields.push_back(TextField("Func", ValueType::XString));
          plan.fields.push_back(TextField("Ref", ValueType::XFloat));
          plan.fields.push_back(TextField("Mask", ValueType::XUIntHex));
        }
      }
    }
    if (rng_.Percent(35)) {
      // "XImage": the picture's description comes before its data.
      const int t = AddType("XImage", RandomParent(generic), Special::Image);
      TypeSpec& plan = types_[static_cast<size_t>(t)];
      plan.fields.push_back(TextField("Name", ValueType::XString, Role::ImageName));
      plan.fields.push_back(TextField("Width", ValueType::XUInt, Role::Width));
      plan.fields.push_back(TextField("Height", ValueType::XUInt, Role::Height));
      plan.fields.push_back(TextField("MipLevels", ValueType::XUInt, Role::MipLevels));
      plan.fields.push_back(TextField("Format", ValueType::XUInt, Role::Format));
      FieldSpec data;
      data.name = "Data";
      data.shape = Shape::Packed;
      data.type = ValueType::XBase64Byte;
      data.role = Role::ImageData;
      plan.fields.push_back(std::move(data));
      AppendExtraFields(plan, 2);
    }

    for (size_t i = 1; i < types_.size(); ++i) {
      TypeSpec& t = types_[i];
      if (t.special != Special::None) continue;
      if (!t.nested.empty()) {
        // Without a type list the archive's types are found by a walk of
        // the scheme that only enters class types; and with one, a type
        // whose fields others inherit must be listed for its gates to mean
        // the same whatever objects exist, so an unlisted one gets none.
        t.xclass = true;
        t.listed = !with_type_list_ || rng_.Percent(50);
        t.instantiable = t.listed;
      } else {
        t.xdesc = rng_.Percent(20);
        t.xclass = !t.xdesc && rng_.Percent(10);
      }
    }
    types_[0].listed = !with_type_list_ || rng_.Percent(30);
    // The walk without a type list needs the subtypes before the fields;
    // with a list they may stand anywhere among them.
    // Either way fields keep their order, which is the order of the data.
    for (TypeSpec& t : types_) {
      size_t type_i = 0, field_i = 0;
      while (type_i < t.nested.size() || field_i < t.fields.size()) {
        const bool type_next = field_i == t.fields.size() ||
                               (type_i < t.nested.size() && (!with_type_list_ || rng_.Percent(50)));
        t.child_order.push_back(type_next ? std::pair<bool, size_t>{true, type_i++} : std::pair<bool, size_t>{false, field_i++});
      }
    }
    for (TypeSpec& t : types_) {
      if (t.special == Special::ResourceDetails) t.listed = !with_type_list_ || rng_.Percent(30);
      if (with_type_list_ && rng_.Percent(30)) t.list_version = rng_.Range(0, 5);
    }
  }

  // The field nodes of a type in container order, each with its declaring type.
  std::vector<std::pair<const FieldSpec*, int>> FieldOrder(int t) const {
    std::vector<std::pair<const FieldSpec*, int>> out;
    auto take = [&](int d) {
      for (const FieldSpec& f : types_[static_cast<size_t>(d)].fields) out.push_back({&f, d});
    };
    // Upward from an element already taken, up to the type directly inside
    // "XContainer"; the scheme root has no fields.
    auto walk_up = [&](int e) {
      for (;;) {
        const int p = types_[static_cast<size_t>(e)].parent;
        if (p < 0 || p == 0) return;
        take(p);
        e = p;
      }
    };
    const TypeSpec& plan = types_[static_cast<size_t>(t)];
    if (plan.xdesc) {
      take(plan.parent);  // "XContainer" itself too
      walk_up(plan.parent);
      take(t);
    } else {
      take(t);
      if (plan.parent > 0) {
        take(plan.parent);
        walk_up(plan.parent);
      }
    }
    return out;
  }

  // The version the XOM file's type table gives a declaring type, when the
  // table lists it: gates compare against it.
  std::optional<int> TableVersion(int d) const {
    const TypeSpec& t = types_[static_cast<size_t>(d)];
    // Instantiable types declare fields only for their own objects and
    // those of their subtypes, and are then listed (see MakeScheme); the
    // others are listed as decided.
    if (!t.listed && !t.instantiable) return std::nullopt;
    return t.list_version.value_or(t.xver);
  }

  bool Applies(const FieldSpec& f, int declaring) const {
    if (f.xver_gate < 0 && f.nver_gate < 0) return true;
    const std::optional<int> v = TableVersion(declaring);
    if (!v) return true;
    if (f.nver_gate >= 0 && f.nver_gate == *v) return false;
    if (f.xver_gate >= 0 && f.xver_gate > *v) return false;
    return true;
  }

  // ---- Objects ----

  int NewObject(int type) {
    ObjectSpec o;
    o.type = type;
    const size_t k = objects_.size();
    switch (rng_.Below(8)) {
      case 0: o.id = "id-" + std::to_string(k); break;   // the program's own form
      case 1: o.id = "o " + std::to_string(k) + " \xC3\xA9"; break;
      case 2: o.id = "&<\"'>" + std::to_string(k); break;
      default: o.id = "o" + std::to_string(k); break;
    }
    if (types_[static_cast<size_t>(type)].special == Special::Image) o.image = RandomImage();
    objects_.push_back(std::move(o));
    return static_cast<int>(k);
  }

  int RandomInstantiableType() {
    std::vector<int> candidates;
    for (size_t i = 0; i < types_.size(); ++i)
      if (types_[i].instantiable && types_[i].special != Special::Root) candidates.push_back(static_cast<int>(i));
    return rng_.Pick(candidates);
  }

  // The target of one reference slot: a new object, one made before (the
  // object itself and its ancestors included), or none.
  std::string Reference() {
    const uint32_t r = rng_.Below(100);
    if (objects_.size() < budget_ && r < 55) return objects_[static_cast<size_t>(NewObject(RandomInstantiableType()))].id;
    if (r < 85) return objects_[rng_.Below(static_cast<uint32_t>(objects_.size()))].id;
    return std::string();
  }

  void MakeObjects() {
    budget_ = rng_.Percent(10) ? 30 + rng_.Below(30) : 1 + rng_.Below(14);
    // Objects are made while others are filled in: no reallocation may move
    // the one being filled.
    objects_.reserve(budget_ + 1);
    NewObject(RandomInstantiableType());
    for (size_t k = 0; k < objects_.size(); ++k) FillObject(k);
  }

  std::string Name(const FieldSpec& f) {
    if (!f.CaseFree() || !rng_.Percent(10)) return f.name;
    std::string n = f.name;
    for (char& c : n) {
      if (c >= 'a' && c <= 'z')
        c = static_cast<char>(c - 'a' + 'A');
      else if (c >= 'A' && c <= 'Z')
        c = static_cast<char>(c - 'A' + 'a');
    }
    return n;
  }

  std::string RoleText(const FieldSpec& f, ObjectSpec& o) {
    switch (f.role) {
      case Role::ResourceName: {
        std::string name = rng_.Percent(60) ? std::string(rng_.Pick(std::span<const std::string_view>(kResourceNames)))
                                            : ShortString();
        // The name becomes the id: it must survive as a non-empty text.
        if (name.find_first_not_of(" \t\r\n") == std::string::npos) name = "R" + std::to_string(rng_.Below(9));
        return Escape(rng_, name, TextPlace::Element);
      }
      case Role::GroupName: return Escape(rng_, ShortString(), TextPlace::Element);
      case Role::ImageName: return Escape(rng_, o.image->name, TextPlace::Element);
      case Role::Width: return std::to_string(o.image->width);
      case Role::Height: return std::to_string(o.image->height);
      case Role::MipLevels: return std::to_string(o.image->levels);
      case Role::Format: return std::to_string(o.image->format);
      default: return RandomValueText(rng_, f.type, TextPlace::Element);
    }
  }

  // Names that become ids (and so, for images without a "." in their name,
  // image file names) stay well below the file systems' 255-byte limit.
  std::string ShortString() {
    std::string s = RandomString(rng_);
    if (s.size() > 40) s.resize(40);  // the long strings are ASCII letters
    return s;
  }

  static std::string Element(const std::string& name, const std::string& text, bool allow_short) {
    if (text.empty() && allow_short) return "<" + name + "/>";
    return "<" + name + ">" + text + "</" + name + ">";
  }

  // The attributes of one attribute-form element, in random order; an
  // attribute whose type reads an empty text as 0 may be left out.
  std::string AttributeList(const std::vector<AttrSpec>& attrs) {
    std::vector<std::string> parts;
    for (const AttrSpec& a : attrs) {
      if (a.href) {
        std::string target = Reference();
        if (target.empty()) {
          if (rng_.Percent(50)) parts.push_back(" href=\"\"");
          continue;
        }
        parts.push_back(" href=\"" + Escape(rng_, target, TextPlace::Attribute) + "\"");
        continue;
      }
      const bool may_omit = a.type == ValueType::XUInt || a.type == ValueType::XEnum || a.type == ValueType::XUIntHex ||
                            a.type == ValueType::XColor4ub || a.type == ValueType::XFloat ||
                            a.type == ValueType::XString || a.type == ValueType::XBase64Byte;
      if (may_omit && rng_.Percent(8)) continue;
      parts.push_back(" " + a.name + "=\"" + RandomValueText(rng_, a.type, TextPlace::Attribute) + "\"");
    }
    rng_.Shuffle(parts);
    std::string out;
    for (const std::string& p : parts) out += p;
    return out;
  }

  uint32_t ItemCount() {
    const uint32_t r = rng_.Below(100);
    if (r < 20) return 0;
    if (r < 50) return 1;
    if (r < 92) return 2 + rng_.Below(4);
    return 10 + rng_.Below(20);
  }

  uint32_t PackedCount(ValueType type) {
    const uint32_t r = rng_.Below(100);
    if (type == ValueType::XBase64Byte) {
      if (r < 15) return r % 4;                     // 0 to 3 bytes: every padding
      if (r < 95) return 4 + rng_.Below(60);
      return 505 + rng_.Below(200);                 // across the encoder's 510-byte chunks
    }
    if (r < 15) return 0;
    if (r < 40) return 1;
    if (r < 92) return 2 + rng_.Below(9);
    return 30 + rng_.Below(90);
  }

  // One item or single element of field `f`, in text or attribute form, with
  // the sub-fields of clip and channel items inside.
  std::string ItemElement(const FieldSpec& f, ObjectSpec& o, int depth) {
    const std::string name = Name(f);
    std::string inner;
    // Mixed content (a clip item in text form): no white space may join the
    // value's text.
    const bool mixed = f.shape == Shape::Clip && f.text_form;
    if (f.shape == Shape::Clip || f.shape == Shape::Channel) inner = SubFieldText(f.children, o, depth + 1, mixed);
    if (f.shape == Shape::Channel) return Element(name, inner, rng_.Percent(50));
    if (f.text_form) {
      return Element(name, RoleText(f, o) + inner, rng_.Percent(50));
    }
    const std::string attrs = AttributeList(f.attrs);
    if (inner.empty()) return rng_.Percent(70) ? "<" + name + attrs + "/>" : "<" + name + attrs + "></" + name + ">";
    return "<" + name + attrs + ">" + inner + "</" + name + ">";
  }

  std::string PackedElement(const FieldSpec& f, ObjectSpec& o, bool object_level) {
    std::string text;
    uint32_t count = 0;
    if (f.role == Role::ImageData) {
      count = static_cast<uint32_t>(o.image->data.size());
      text = Base64Text(rng_, o.image->data, rng_.Percent(20));
      o.image->CountList(count);
    } else {
      count = PackedCount(f.type);
      text = RandomPackedText(rng_, f.type, count);
      if (f.type == ValueType::XBase64Byte && o.image && object_level) o.image->CountList(count);
    }
    return "<" + f.name + " Xpack=\"" + std::to_string(count) + "\">" + text + "</" + f.name + ">";
  }

  // The elements of one field (none when it does not apply).
  void FieldEntries(const FieldSpec& f, ObjectSpec& o, int depth, std::vector<Entry>& out) {
    const std::string group = Lower(f.name);
    switch (f.shape) {
      case Shape::Nothing:
        // No element is read; one that is there is left alone.
        if (rng_.Percent(30)) out.push_back({group, Element(f.name, "ignored", false)});
        return;
      case Shape::Text:
        out.push_back({group, Element(Name(f), RoleText(f, o), rng_.Percent(30))});
        return;
      case Shape::Attributes:
        out.push_back({group, ItemElement(f, o, depth)});
        return;
      case Shape::Packed:
      case Shape::Key:
        out.push_back({group, PackedElement(f, o, depth == kObjectDepth)});
        return;
      case Shape::Collection:
      case Shape::Map:
      case Shape::Clip:
      case Shape::Channel: {
        const uint32_t n = ItemCount();
        for (uint32_t i = 0; i < n; ++i) out.push_back({group, ItemElement(f, o, depth)});
        return;
      }
    }
  }

  // Field elements in an order of their own: elements of different fields
  // may come in any order, those of one name keep theirs.
  std::string JoinEntries(std::vector<Entry>& entries, int depth, bool inline_text = false) {
    if (rng_.Percent(50)) {
      std::vector<std::string> groups;
      for (const Entry& e : entries)
        if (std::find(groups.begin(), groups.end(), e.group) == groups.end()) groups.push_back(e.group);
      rng_.Shuffle(groups);
      std::stable_sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
        return std::find(groups.begin(), groups.end(), a.group) < std::find(groups.begin(), groups.end(), b.group);
      });
    }
    std::string out;
    for (const Entry& e : entries) out += (inline_text ? std::string() : NewLine(depth)) + e.text;
    return out;
  }

  std::string SubFieldText(const std::vector<FieldSpec>& fields, ObjectSpec& o, int depth, bool inline_text) {
    std::vector<Entry> entries;
    for (const FieldSpec& f : fields) FieldEntries(f, o, depth, entries);
    return JoinEntries(entries, depth, inline_text);
  }

  void FillObject(size_t k) {
    const int type = objects_[k].type;
    std::vector<Entry> entries;
    for (const auto& [field, declaring] : FieldOrder(type)) {
      if (!Applies(*field, declaring)) continue;
      FieldEntries(*field, objects_[k], kObjectDepth, entries);  // objects_ may grow: no reference kept across
    }
    if (rng_.Percent(3)) entries.push_back({"unknownpart", "<UnknownPart>1</UnknownPart>"});
    objects_[k].body = JoinEntries(entries, kObjectDepth);
  }

  ImageSpec RandomImage() {
    ImageSpec img;
    img.name = rng_.Pick(std::span<const std::string_view>(kImageNames));
    if (rng_.Percent(10)) {
      img.width = rng_.Percent(50) ? 1 : 40;
      img.height = img.width == 1 ? 40 : 1;
    } else {
      img.width = rng_.Range(1, 12);
      img.height = rng_.Range(1, 12);
    }
    const uint32_t f = rng_.Below(100);
    // Formats 0 and 1 most, every other picture format, and formats that
    // stay Base64 text.
    img.format = f < 30 ? 0 : f < 60 ? 1 : f < 90 ? rng_.Pick({2, 3, 4, 5, 6, 9, 10}) : rng_.Pick({7, 21, 26});
    const int32_t full = FullChainLevels(img.width, img.height);
    const uint32_t l = rng_.Below(100);
    img.levels = l < 35 ? 1 : l < 70 ? full : rng_.Range(1, full + 1);
    if (!FindTextureFormat(img.format)) {
      img.data = RandomBytes(rng_, rng_.Below(64));
      return img;
    }
    if (img.format > 1) {
      const size_t chain = ChainSize(img.format, img.width, img.height, img.levels);
      img.data = RandomBytes(rng_, rng_.Percent(8) ? chain + 1 : chain);
      return img;
    }
    const int32_t bpp = img.format == 0 ? 3 : 4;
    const size_t chain = RawChainSize(img.width, img.height, bpp, img.levels);
    if (rng_.Percent(8)) {
      // Not the chain the image announces: stays Base64 (a bin file still takes it).
      const size_t wrong = rng_.Percent(50) ? chain + 1 + rng_.Below(5) : chain - std::min<size_t>(chain, 1 + rng_.Below(5));
      img.data = RandomBytes(rng_, wrong);
      return img;
    }
    if (img.levels == 1 || rng_.Percent(50)) {
      img.data = RandomBytes(rng_, chain);
      return img;
    }
    // Mip levels made by the box filter from the top level, as a picture
    // file without levels gives them back.
    for (int attempt = 0; attempt < 20; ++attempt) {
      const std::vector<uint8_t> top = RandomBytes(rng_, RawChainSize(img.width, img.height, bpp, 1));
      TBitmap32 bitmap;
      bitmap.LoadRaw(top, img.width, img.height, bpp * 8, 1);
      bitmap.GenerateMips(img.levels - 1);
      ByteBuffer raw;
      bitmap.SaveRaw(raw, bpp * 8);
      std::vector<uint8_t> scrubbed(raw.begin(), raw.end());
      ScrubContainerPrefix(scrubbed);
      if (!std::ranges::equal(scrubbed, raw)) continue;  // a level came out holding "CTNR"
      img.data = std::move(scrubbed);
      return img;
    }
    img.data = RandomBytes(rng_, chain);
    return img;
  }

  // ---- File order, "Xid", "NoCntr", "Zver" ----

  // Archive order (root first), the type list, and the container details
  // that depend on where each container lands in the file.
  void PlaceObjects() {
    archive_order_.resize(objects_.size());
    for (size_t i = 0; i < objects_.size(); ++i) archive_order_[i] = static_cast<int>(i);
    if (objects_.size() > 2) {
      std::vector<int> rest(archive_order_.begin() + 1, archive_order_.end());
      rng_.Shuffle(rest);
      std::copy(rest.begin(), rest.end(), archive_order_.begin() + 1);
    }

    std::vector<bool> used(types_.size(), false);
    for (ObjectSpec& o : objects_) used[static_cast<size_t>(o.type)] = true;
    type_list_.clear();
    if (with_type_list_) {
      for (size_t t = 0; t < types_.size(); ++t) {
        const bool unused_extra = !used[t] && types_[t].instantiable && types_[t].nested.empty() && rng_.Percent(15);
        if (used[t] || types_[t].listed || unused_extra) type_list_.push_back(static_cast<int>(t));
      }
      rng_.Shuffle(type_list_);
      if (!type_list_.empty() && rng_.Percent(5)) type_list_.push_back(rng_.Pick(type_list_));  // listed twice
    } else {
      WalkScheme(0, used, type_list_);
    }

    // "Xid": none, all or some objects; values above every creation number,
    // so no two containers of a type share a sort key.
    const uint32_t xid_share = rng_.Pick({0u, 50u, 100u});
    const int n = static_cast<int>(objects_.size());
    std::vector<int> xids;
    for (int v = n + 1; v <= 5 * n; ++v) xids.push_back(v);
    rng_.Shuffle(xids);
    for (size_t i = 0; i < objects_.size(); ++i)
      if (rng_.Percent(xid_share)) objects_[i].xid = xids[i];

    // The file holds the containers grouped by their type's first entry in
    // the list, each group ordered by sort key. A container ends where the
    // next "CTNR" begins unless its type's rule computes the end, so one
    // without the prefix must come first or right behind a container with
    // a computed end, and must not be followed by another without it. Only
    // types ended by that scan go without it (the other rules count on the
    // 3-byte container header), and only alone in their group, which keeps
    // it in place whatever the order within the groups. One without bytes
    // would begin with the next container's "CTNR" and be taken for one
    // with the prefix, unless it ends the file.
    std::vector<int> per_type(types_.size(), 0);
    for (ObjectSpec& o : objects_) ++per_type[static_cast<size_t>(o.type)];
    std::vector<int> groups;
    for (int t : type_list_)
      if (per_type[static_cast<size_t>(t)] > 0 && std::find(groups.begin(), groups.end(), t) == groups.end())
        groups.push_back(t);
    bool after_computed_end = true;  // the start of the file
    for (size_t g = 0; g < groups.size(); ++g) {
      const int t = groups[g];
      const Special special = types_[static_cast<size_t>(t)].special;
      const bool scan_ended = special == Special::None || special == Special::Image;
      const bool last = g + 1 == groups.size();
      if (after_computed_end && scan_ended && per_type[static_cast<size_t>(t)] == 1 && (last || HasBytes(t)) &&
          rng_.Percent(30)) {
        for (ObjectSpec& o : objects_)
          if (o.type == t) o.no_ctnr = true;
      }
      after_computed_end = special == Special::Computed;
    }
    for (ObjectSpec& o : objects_) {
      if (o.no_ctnr) {
        if (rng_.Percent(20)) o.zver = rng_.Range(0, 255);  // read back as nothing
        continue;
      }
      if (rng_.Percent(50)) o.zver = rng_.Percent(20) ? 0 : rng_.Range(1, 255);
    }
  }

  // Whether every container of type `t` holds bytes: some field that
  // applies reads some.
  bool HasBytes(int t) const {
    for (const auto& [field, declaring] : FieldOrder(t))
      if (Applies(*field, declaring) && ReadsBytes(*field)) return true;
    return false;
  }

  // The type list the program builds from the scheme when the archive has
  // none: types in scheme order, entering only used types and class types
  // with a used subtype.
  bool HasUsedSubtype(int t, const std::vector<bool>& used) const {
    for (int c : types_[static_cast<size_t>(t)].nested) {
      if (used[static_cast<size_t>(c)]) return true;
      if (types_[static_cast<size_t>(c)].xclass && HasUsedSubtype(c, used)) return true;
    }
    return false;
  }
  bool IsUsed(int t, const std::vector<bool>& used) const {
    return used[static_cast<size_t>(t)] || (types_[static_cast<size_t>(t)].xclass && HasUsedSubtype(t, used));
  }
  void WalkScheme(int t, const std::vector<bool>& used, std::vector<int>& out) const {
    if (!IsUsed(t, used)) return;
    out.push_back(t);
    for (int c : types_[static_cast<size_t>(t)].nested)
      if (IsUsed(c, used)) WalkScheme(c, used, out);
  }

  // ---- Text ----

  std::string NewLine(int depth) const { return line_end_ + Indent(depth); }
  std::string Indent(int depth) const {
    std::string s;
    for (int i = 0; i < depth; ++i) s += indent_;
    return s;
  }

  // A node with a text and sub-fields (a clip collection in text form) has
  // mixed content: its children follow the text without white space, which
  // would become part of the text.
  void WriteFieldNode(std::string& out, const FieldSpec& f, int depth, bool inline_node = false) const {
    if (!inline_node) out += "\n" + std::string(2 * static_cast<size_t>(depth), ' ');
    out += "<" + f.name;
    auto attr = [&](const std::string& name, const std::string& value) { out += " " + name + "=\"" + value + "\""; };
    switch (f.shape) {
      case Shape::Collection: attr("Xtype", "XCollection"); break;
      case Shape::Packed: attr("Xtype", "XCollection"), attr("Xpack", "true"); break;
      case Shape::Map: attr("Xtype", "XMapCollection"); break;
      case Shape::Clip: attr("Xtype", "XClipCollection"); break;
      case Shape::Channel: attr("Xtype", "XChannelCollection"); break;
      case Shape::Key: attr("Xtype", "XKeyCollection"), attr("Xpack", "true"); break;
      default: break;
    }
    if (f.xver_gate >= 0) attr("Xver", std::to_string(f.xver_gate));
    if (f.nver_gate >= 0) attr("Nver", std::to_string(f.nver_gate));
    if (!f.ignored_attr.empty()) out += " " + f.ignored_attr;
    std::string text;
    if (f.shape == Shape::Nothing) {
      text = f.word;
    } else if (f.text_form && f.shape != Shape::Attributes && f.shape != Shape::Channel) {
      text = std::string(ValueTypeName(f.type));
    } else {
      for (const AttrSpec& a : f.attrs) attr(a.name, a.href ? "XNode" : std::string(ValueTypeName(a.type)));
    }
    if (text.empty() && f.children.empty()) {
      out += "/>";
      return;
    }
    out += ">" + text;
    const bool mixed = !text.empty() || inline_node;
    for (const FieldSpec& c : f.children) WriteFieldNode(out, c, depth + 1, mixed);
    if (!f.children.empty() && !mixed) out += "\n" + std::string(2 * static_cast<size_t>(depth), ' ');
    out += "</" + f.name + ">";
  }

  void WriteTypeNode(std::string& out, int t, int depth) const {
    const TypeSpec& plan = types_[static_cast<size_t>(t)];
    out += "\n" + std::string(2 * static_cast<size_t>(depth), ' ') + "<" + plan.name + " guid=\"" + plan.guid +
           "\" Xver=\"" + std::to_string(plan.xver) + "\"";
    if (plan.xdesc) out += " Xtype=\"XDesc\"";
    if (plan.xclass) out += " Xtype=\"XClass\"";
    out += ">";
    for (const auto& [is_type, i] : plan.child_order) {
      if (is_type)
        WriteTypeNode(out, plan.nested[i], depth + 1);
      else
        WriteFieldNode(out, plan.fields[i], depth + 1);
    }
    out += "\n" + std::string(2 * static_cast<size_t>(depth), ' ') + "</" + plan.name + ">";
  }

  std::string SchemeText() const {
    std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<xomSCHM";
    if (!game_.empty()) out += " Xgame=\"" + game_ + "\"";
    out += ">";
    WriteTypeNode(out, 0, 1);
    out += "\n</xomSCHM>\n";
    return out;
  }

  std::string ArchiveText() {
    // Mostly UTF-8 (now and then with a byte-order mark), sometimes UTF-16
    // in either byte order, which the reader converts.
    const uint32_t encoding = rng_.Below(100);
    const bool utf16 = encoding < 4;
    std::string out;
    if (encoding >= 4 && encoding < 9) out += "\xEF\xBB\xBF";  // byte-order mark
    if (rng_.Percent(90))
      out += std::string("<?xml version=\"1.0\" encoding=\"") + (utf16 ? "UTF-16" : "utf-8") + "\"?>" + line_end_;
    const std::string root = rng_.Percent(90) ? "xomArchive" : "anyRoot";
    out += "<" + root + ">";
    if (with_type_list_) {
      out += NewLine(1) + "<xomTypes";
      switch (rng_.Below(8)) {
        case 0: out += " Xver=\"1\""; break;
        case 1: out += " Xver=\"2\""; break;
        case 2: out += " Xver=\"3\""; break;
        case 3: out += " Xver=\"v\""; break;  // not a number: version 2
        default: break;
      }
      out += ">";
      for (int t : type_list_) {
        const TypeSpec& plan = types_[static_cast<size_t>(t)];
        // The scheme finds the type without regard to case; the list keeps
        // the scheme's spelling.
        std::string name = rng_.Percent(10) ? Lower(plan.name) : plan.name;
        out += NewLine(2) + "<" + name;
        if (plan.list_version)
          out += " Xver=\"" + std::to_string(*plan.list_version) + "\"";
        else if (rng_.Percent(10))
          out += " Xver=\"none\"";  // not a number: the scheme's version
        out += "/>";
      }
      out += NewLine(1) + "</xomTypes>";
    }
    out += NewLine(1) + "<xomObjects>";
    for (size_t i = 0; i < archive_order_.size(); ++i) {
      if (rng_.Percent(2)) out += NewLine(2) + "<UnknownType id=\"u\"><A>1</A></UnknownType>";  // skipped
      ObjectSpec& o = objects_[static_cast<size_t>(archive_order_[i])];
      const std::string& name = types_[static_cast<size_t>(o.type)].name;
      std::vector<std::string> attrs = {" id=\"" + Escape(rng_, o.id, TextPlace::Attribute) + "\""};
      if (o.xid) attrs.push_back(" Xid=\"" + std::to_string(*o.xid) + "\"");
      if (o.no_ctnr) attrs.push_back(rng_.Percent(80) ? " NoCntr=\"true\"" : " NoCntr=\"false\"");
      if (o.zver) attrs.push_back(" Zver=\"" + std::to_string(*o.zver) + "\"");
      rng_.Shuffle(attrs);
      out += NewLine(2) + "<" + name;
      for (const std::string& a : attrs) out += a;
      if (o.body.empty()) {
        out += "/>";
        continue;
      }
      out += ">" + o.body + NewLine(2) + "</" + name + ">";
    }
    out += NewLine(1) + "</xomObjects>" + line_end_ + "</" + root + ">" + line_end_;
    return utf16 ? Utf16WithBom(out, encoding % 2 == 0) : out;
  }

  Rng rng_;
  const std::vector<ValueType> all_types_ = AllValueTypes();
  bool with_type_list_ = true;
  std::string game_;
  std::vector<TypeSpec> types_;
  int name_counter_ = 0;
  std::vector<ObjectSpec> objects_;
  size_t budget_ = 1;
  std::vector<int> archive_order_;
  std::vector<int> type_list_;
  std::string line_end_ = "\n";
  std::string indent_ = "  ";
};

}  // namespace

GeneratedCase GenerateCase(uint64_t case_seed) {
  GeneratedCase c = CaseBuilder(case_seed).Build();
  // The edits draw from a source of their own, so that a seed names the same
  // archive as it did before edits were made.
  Rng edit_rng(case_seed ^ 0x6564697473ULL);
  EditedArchive edited = EditArchive(edit_rng, c.archive);
  c.edited_archive = std::move(edited.text);
  c.edits = std::move(edited.edits);
  return c;
}

}  // namespace quarvel::test
