#include "encode/Encoder.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <span>
#include <string>

#include "encode/ArchiveNumbers.h"
#include "encode/CaseInsensitive.h"
#include "image/ImageTransfer.h"
#include "scheme/ValueCodec.h"
#include "util/Console.h"
#include "util/Errors.h"

namespace quarvel {

namespace {

RunError PropertyNotFound(const Field& field) {
  return RunError("Error: Property \"" + field.name + "\" not found");
}

// A text-form field whose text is no value type name has no element in the
// archive (the decoder writes none for it) and no bytes: nothing to look for.
bool ProducesNothing(const Field& field) { return field.has_text && field.text_type == ValueType::None; }

std::optional<int64_t> IntegerText(pugi::xml_node element) {
  int32_t value = 0;
  if (!element || !ParseStrictInteger(element.text().get(), value)) return std::nullopt;
  return value;
}

// Bytes of one value of a fixed-size type; 0 for strings (varints) and raw bytes.
size_t FixedValueSize(ValueType type) {
  switch (type) {
    case ValueType::XInt8:
    case ValueType::XUInt8:
    case ValueType::XBool:
      return 1;
    case ValueType::XInt16:
    case ValueType::XUInt16:
      return 2;
    case ValueType::XInt:
    case ValueType::XUInt:
    case ValueType::XEnum:
    case ValueType::XUIntHex:
    case ValueType::XColor4ub:
    case ValueType::XFloat:
      return 4;
    case ValueType::XGUID:
      return 16;
    default:
      return 4 * static_cast<size_t>(FloatCount(type));
  }
}

// What the image code needs to know about an "XImage" object.
ImageFields ImageFieldsOf(pugi::xml_node object) {
  pugi::xml_node width, height, mips, format, name;
  auto take = [](pugi::xml_node& slot, pugi::xml_node child, const char* wanted) {
    if (!slot && EqualsIgnoringCase(child.name(), wanted)) slot = child;
  };
  for (pugi::xml_node child : object.children()) {
    if (child.type() != pugi::node_element) continue;
    take(width, child, "Width");
    take(height, child, "Height");
    take(mips, child, "MipLevels");
    take(format, child, "Format");
    take(name, child, "Name");
  }
  ImageFields image;
  image.id = object.attribute("id").value();
  image.name = name.text().get();
  image.width = IntegerText(width);
  image.height = IntegerText(height);
  image.mip_levels = IntegerText(mips);
  image.format = IntegerText(format);
  return image;
}

}  // namespace

// ---- Field elements of one archive element --------------------------------

// The children of one archive element (an object or a collection item), found
// by field name without regard to case, in document order. Small elements
// are scanned; an element with many children (say, a long collection) gets a
// hash index so that every field of the type finds its elements in O(1).
class ObjectEncoder::FieldElements {
 public:
  explicit FieldElements(pugi::xml_node parent) {
    size_t count = 0;
    for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling()) {
      // Only elements have names: text nodes (mixed content) never match.
      std::string_view name = child.name();
      if (name.empty()) continue;
      if (count < kLinearLimit) {
        small_[count] = child;
        small_names_[count] = name;  // measured once, compared for every field
      }
      ++count;
    }
    if (count <= kLinearLimit) {
      small_count_ = count;
      return;
    }
    indexed_ = true;
    for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling())
      if (child.type() == pugi::node_element) index_[child.name()].push_back(child);
  }

  // The children named `name` without regard to case. Valid until the next
  // call on this object.
  std::span<const pugi::xml_node> Named(std::string_view name) const {
    if (indexed_) {
      auto it = index_.find(name);
      if (it == index_.end()) return {};
      return it->second;
    }
    size_t n = 0;
    for (size_t i = 0; i < small_count_; ++i)
      if (EqualsIgnoringCase(small_names_[i], name)) matches_[n++] = small_[i];
    return std::span<const pugi::xml_node>(matches_.data(), n);
  }

  // The first child whose name is exactly `name`.
  pugi::xml_node FirstExact(std::string_view name) const {
    if (!indexed_) {
      for (size_t i = 0; i < small_count_; ++i)
        if (small_names_[i] == name) return small_[i];
      return pugi::xml_node();
    }
    for (pugi::xml_node child : Named(name))
      if (name == child.name()) return child;
    return pugi::xml_node();
  }

 private:
  // Scanning a few dozen short names beats building a hash index for them.
  static constexpr size_t kLinearLimit = 32;
  std::array<pugi::xml_node, kLinearLimit> small_{};
  std::array<std::string_view, kLinearLimit> small_names_{};
  size_t small_count_ = 0;
  mutable std::array<pugi::xml_node, kLinearLimit> matches_{};
  bool indexed_ = false;
  std::unordered_map<std::string_view, std::vector<pugi::xml_node>, CaseInsensitiveHash, CaseInsensitiveEqual>
      index_;
};

// ---- Drafts ----------------------------------------------------------------

// One container's bytes as drafted, with the marks that the walk over the
// drafts resolves in order.
struct ObjectEncoder::Draft {
  enum class Kind : uint8_t { String, Visit, Failure };
  struct Mark {
    Kind kind;
    size_t offset;        // where in `bytes` the mark belongs
    uint32_t target = 0;  // Visit: container position
    // String: the text, a view into the archive or, when `in_arena`, the
    // bytes at `arena_at` of `arena`.
    const char* text = nullptr;
    size_t size = 0;
    size_t arena_at = 0;
    bool in_arena = false;
  };

  ByteBuffer bytes;
  std::vector<Mark> marks;
  std::string arena;  // texts that are not views into the archive
  std::exception_ptr failure;
  bool deferring = false;  // a visit mark has been made: later strings are marks too
  bool has_string_marks = false;

  std::string_view TextOf(const Mark& m) const {
    if (m.in_arena) return std::string_view(arena).substr(m.arena_at, m.size);
    return std::string_view(m.text, m.size);
  }
};

// A begun container on the walk: its draft, how far its marks are resolved,
// and its final bytes when marked strings have to be put in.
struct ObjectEncoder::Frame {
  uint32_t position = 0;
  Draft draft;
  size_t next_mark = 0;
  ByteBuffer out;
  size_t copied = 0;  // bytes of the draft already in `out`
};

// ---- The encoder -------------------------------------------------------------

ObjectEncoder::NameIndex::NameIndex(const std::vector<TContainer>& containers) : containers_(containers) {
  size_t capacity = 16;
  while (capacity < containers.size() * 2) capacity *= 2;
  slots_.assign(capacity, 0);
  mask_ = capacity - 1;
  for (uint32_t k = 1; k < containers.size(); ++k) {
    std::string_view name = containers[k].Name;
    if (name.empty()) continue;  // an empty "href" never looks one up
    uint64_t hash = std::hash<std::string_view>{}(name);
    uint64_t fragment = hash >> 32 << 32;
    for (size_t i = hash & mask_;; i = (i + 1) & mask_) {
      if (slots_[i] == 0) {
        slots_[i] = fragment | k;
        break;
      }
      if ((slots_[i] & ~uint64_t{0xFFFFFFFF}) == fragment && containers[slots_[i] & 0xFFFFFFFF].Name == name)
        break;  // an earlier position holds the name
    }
  }
}

uint32_t ObjectEncoder::NameIndex::Find(std::string_view name) const {
  uint64_t hash = std::hash<std::string_view>{}(name);
  uint64_t fragment = hash >> 32 << 32;
  for (size_t i = hash & mask_;; i = (i + 1) & mask_) {
    uint64_t slot = slots_[i];
    if (slot == 0) return 0;
    uint32_t position = static_cast<uint32_t>(slot & 0xFFFFFFFF);
    if ((slot & ~uint64_t{0xFFFFFFFF}) == fragment && containers_[position].Name == name) return position;
  }
}

ObjectEncoder::ObjectEncoder(TXom& doc, const Scheme& scheme, std::vector<pugi::xml_node> elements)
    : doc_(doc), scheme_(scheme), elements_(std::move(elements)), by_name_(doc.Containers()) {
  states_.assign(doc_.Containers().size(), State::Pending);
  type_cache_.resize(doc_.Handle.Types.size());
}

ObjectEncoder::~ObjectEncoder() = default;

uint32_t ObjectEncoder::FindByName(std::string_view name) const { return by_name_.Find(name); }

void ObjectEncoder::EncodeContainer(uint32_t position) {
  if (position == 0 || position >= states_.size() || states_[position] != State::Pending) return;
  std::vector<Frame> frames;
  Begin(position, frames);
  while (!frames.empty()) {
    Frame& frame = frames.back();
    Draft& draft = frame.draft;
    if (frame.next_mark == draft.marks.size()) {
      Finish(frame);
      frames.pop_back();
      continue;
    }
    const Draft::Mark& mark = draft.marks[frame.next_mark++];
    switch (mark.kind) {
      case Draft::Kind::String:
        if (frame.out.empty()) frame.out.reserve(draft.bytes.size() + 5 * draft.marks.size());
        frame.out.insert(frame.out.end(), draft.bytes.begin() + frame.copied, draft.bytes.begin() + mark.offset);
        frame.copied = mark.offset;
        doc_.WriteStringIndex(frame.out, draft.TextOf(mark));
        break;
      case Draft::Kind::Visit: {
        uint32_t target = mark.target;
        if (states_[target] != State::Pending) break;
        // A visit that is the draft's last mark leaves nothing for this
        // container to do afterwards: finish it first, so a chain of
        // references keeps one frame, not one per link.
        if (frame.next_mark == draft.marks.size()) {
          Finish(frame);
          frames.pop_back();
        }
        Begin(target, frames);  // invalidates `frame`
        break;
      }
      case Draft::Kind::Failure:
        std::rethrow_exception(draft.failure);
    }
  }
}

void ObjectEncoder::Finish(Frame& frame) {
  Draft& draft = frame.draft;
  TContainer& container = doc_.Containers()[frame.position];
  if (draft.has_string_marks) {
    frame.out.insert(frame.out.end(), draft.bytes.begin() + frame.copied, draft.bytes.end());
    container.TakeData(std::move(frame.out));
  } else if (draft.bytes.size() >= kKeepDraftBytes) {
    container.TakeData(std::move(draft.bytes));  // a large list: not copied again
  } else {
    container.TakeData(ByteBuffer(draft.bytes.begin(), draft.bytes.end()));
  }
  // The draft buffer serves the next container.
  draft.bytes.clear();
  if (draft.bytes.capacity() > scratch_.capacity() && draft.bytes.capacity() < kKeepDraftBytes)
    scratch_.swap(draft.bytes);
  states_[frame.position] = State::Encoded;
  elements_[frame.position] = pugi::xml_node();  // the pairing ends
}

void ObjectEncoder::Begin(uint32_t position, std::vector<Frame>& frames) {
  states_[position] = State::Begun;
  if (doc_.LogReading) PrintLine(doc_.Containers()[position].Name + " [" + std::to_string(position) + "]");
  frames.emplace_back();
  Frame& frame = frames.back();
  frame.position = position;
  // Drafts are written into a buffer kept from earlier containers, so most
  // containers grow no buffer of their own (see Finish).
  frame.draft.bytes.swap(scratch_);
  DraftContainer(position, frame.draft);
}

const SchemeType& ObjectEncoder::TypeOf(uint32_t position) {
  std::string_view name = elements_[position].name();
  auto& cached = type_cache_[static_cast<size_t>(doc_.Containers()[position].TypeIndex)];
  if (cached.second != nullptr && cached.first == name) return *cached.second;
  const SchemeType* type = scheme_.FindSchemeType(name);
  if (type == nullptr) throw RunError("Error: " + std::string(name) + " not found in scheme");
  cached = {name, type};
  return *type;
}

void ObjectEncoder::DraftContainer(uint32_t position, Draft& draft) {
  try {
    const SchemeType& type = TypeOf(position);
    const TContainer& container = doc_.Containers()[position];
    if (container.HasCtnr) {
      // The 3-byte container header: Zver, least significant byte first.
      uint32_t zver = static_cast<uint32_t>(container.Zver);
      for (int i = 0; i < 3; ++i) AppendU8(draft.bytes, static_cast<uint8_t>(zver >> (8 * i)));
    }
    EncodeFields(type, elements_[position], draft);
  } catch (...) {
    // Before the first visit mark nothing is pending, so the error is the
    // next event of the walk; after it, the walk must get there first.
    if (!draft.deferring) throw;
    draft.failure = std::current_exception();
    draft.marks.push_back({Draft::Kind::Failure, draft.bytes.size()});
  }
}

void ObjectEncoder::EncodeFields(const SchemeType& type, pugi::xml_node object, Draft& draft) {
  FieldElements elements(object);
  TKeyValueList counter;
  for (const Field* field : type.fields) EncodeField(*field, elements, counter, draft);
}

void ObjectEncoder::EncodeField(const Field& field, const FieldElements& parent, TKeyValueList& counter,
                                Draft& draft) {
  if (field.kind == FieldKind::Plain) {
    if (ProducesNothing(field)) return;
    // Several plain fields of one name take that name's elements in turn;
    // a single element serves them all.
    std::span<const pugi::xml_node> named = parent.Named(field.name);
    pugi::xml_node element;
    if (named.size() == 1) {
      element = named[0];
    } else {
      int32_t k = counter.NextIndex(field.name);
      if (k >= 0 && static_cast<size_t>(k) < named.size()) element = named[static_cast<size_t>(k)];
    }
    if (!element) throw PropertyNotFound(field);
    EncodeValues(field, element, draft);
    return;
  }
  if (!FieldApplies(field, doc_)) return;
  switch (field.kind) {
    case FieldKind::Plain:
      break;
    case FieldKind::Single: {
      if (ProducesNothing(field)) return;
      pugi::xml_node element = parent.FirstExact(field.name);
      if (!element) throw PropertyNotFound(field);
      EncodeValues(field, element, draft);
      break;
    }
    case FieldKind::Collection: {
      std::span<const pugi::xml_node> items = parent.Named(field.name);
      WriteVarInt(draft.bytes, static_cast<uint32_t>(items.size()));
      for (pugi::xml_node item : items) EncodeValues(field, item, draft);
      break;
    }
    case FieldKind::MapCollection: {
      std::span<const pugi::xml_node> items = parent.Named(field.name);
      AppendU32(draft.bytes, static_cast<uint32_t>(items.size()));
      for (pugi::xml_node item : items) EncodeValues(field, item, draft);
      break;
    }
    case FieldKind::ClipCollection:
    case FieldKind::ChannelCollection:
      EncodeCollectionItems(field, parent, draft);
      break;
    case FieldKind::PackedCollection:
    case FieldKind::KeyCollection: {
      pugi::xml_node element = parent.FirstExact(field.name);
      if (!element) throw PropertyNotFound(field);
      int32_t count = RequireIntegerAttribute(element, "Xpack");
      if (field.kind == FieldKind::PackedCollection)
        WriteVarInt(draft.bytes, static_cast<uint32_t>(count));
      else
        AppendU32(draft.bytes, static_cast<uint32_t>(count));
      if (count > 0) EncodePacked(field, element, static_cast<uint32_t>(count), draft);
      break;
    }
    case FieldKind::KeyCollectionUnpacked:
      throw RunError("Error: Not found Xpack for " + field.xtype);
  }
}

// "XClipCollection" items carry their own values and then sub-fields;
// "XChannelCollection" items only sub-fields. The occurrence counter
// restarts for each item: the decoder writes repeated sub-field elements
// inside every item.
void ObjectEncoder::EncodeCollectionItems(const Field& field, const FieldElements& parent, Draft& draft) {
  std::span<const pugi::xml_node> items = parent.Named(field.name);
  AppendU32(draft.bytes, static_cast<uint32_t>(items.size()));
  for (pugi::xml_node item : items) {
    if (field.kind == FieldKind::ClipCollection) EncodeValues(field, item, draft);
    FieldElements item_elements(item);
    TKeyValueList item_counter;
    for (const Field& sub_field : field.children) EncodeField(sub_field, item_elements, item_counter, draft);
  }
}

void ObjectEncoder::EncodeValues(const Field& field, pugi::xml_node element, Draft& draft) {
  if (field.has_text) {
    if (field.text_type != ValueType::None) WriteValue(field.text_type, element.text().get(), draft);
    return;
  }
  for (const FieldAttribute& attribute : field.attributes) {
    const char* text = element.attribute(attribute.name.c_str()).value();
    if (attribute.is_href)
      WriteReference(text, draft);
    else
      WriteValue(attribute.type, text, draft);
  }
}

void ObjectEncoder::EncodePacked(const Field& field, pugi::xml_node element, uint32_t count, Draft& draft) {
  ValueType type = field.text_type;
  if (type == ValueType::None) return;
  std::string_view text = element.text().get();
  // Room for the values announced, as far as the text can hold them (each
  // takes a character and a separator at least), so a large list is not
  // copied over and over while it grows.
  if (size_t width = FixedValueSize(type)) {
    size_t values = std::min<size_t>(count, text.size() / 2 + 1);
    draft.bytes.reserve(draft.bytes.size() + values * width);
  }
  if (type == ValueType::XString) {
    ForEachToken(text, [this, &draft](std::string_view token) { WriteString(token, /*stable=*/false, draft); });
    return;
  }
  pugi::xml_node object = element.parent();
  if (type == ValueType::XBase64Byte && std::strcmp(object.name(), "XImage") == 0) {
    ImageFields image = ImageFieldsOf(object);
    ImageInsertHook insert = [&image](std::string_view data, ByteBuffer& out) { InsertImage(image, data, out); };
    quarvel::WritePacked(type, text, draft.bytes, doc_, &insert);
    return;
  }
  quarvel::WritePacked(type, text, draft.bytes, doc_);
}

void ObjectEncoder::WriteValue(ValueType type, std::string_view text, Draft& draft) {
  if (type == ValueType::XString)
    WriteString(text, /*stable=*/true, draft);
  else
    quarvel::WriteValue(type, text, draft.bytes, doc_);
}

void ObjectEncoder::WriteString(std::string_view text, bool stable, Draft& draft) {
  if (!draft.deferring || text.empty()) {
    // The empty text is entry 0 whatever the table holds.
    doc_.WriteStringIndex(draft.bytes, text);
    return;
  }
  Draft::Mark mark{Draft::Kind::String, draft.bytes.size()};
  if (stable) {
    mark.text = text.data();
  } else {
    mark.in_arena = true;
    mark.arena_at = draft.arena.size();
    draft.arena.append(text);
  }
  mark.size = text.size();
  draft.marks.push_back(mark);
  draft.has_string_marks = true;
}

void ObjectEncoder::WriteReference(std::string_view target_name, Draft& draft) {
  if (target_name.empty()) {
    WriteVarInt(draft.bytes, 0);
    return;
  }
  uint32_t target = FindByName(target_name);
  WriteVarInt(draft.bytes, target);
  // A begun container (a cycle, or one on the current chain) gets its position only.
  if (target == 0 || states_[target] != State::Pending) return;
  draft.marks.push_back({Draft::Kind::Visit, draft.bytes.size(), target});
  draft.deferring = true;
}

}  // namespace quarvel
