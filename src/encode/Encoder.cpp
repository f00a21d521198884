#include "encode/Encoder.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <new>
#include <span>
#include <string>

#include "encode/ArchiveNumbers.h"
#include "encode/CaseInsensitive.h"
#include "image/ImageTransfer.h"
#include "scheme/ValueCodec.h"
#include "util/Errors.h"
#include "util/LargeMemory.h"

namespace quarvel {

namespace {

RunError PropertyNotFound(const Field& field) {
  return RunError(ErrorKind::PropertyNotFound, {field.name});
}

// A text-form field whose text is no value type name has no element in the
// archive (the decoder writes none for it) and no bytes: nothing to look for.
bool ProducesNothing(const Field& field) { return field.has_text && field.text_type == ValueType::None; }

// An element's character data as XML reads it: its text and CDATA sections
// together, also where comments or processing instructions split them.
// Almost every value element holds one piece, read where it stands in the
// archive's text; several are joined in `joined` (the result then points
// there, valid until `joined` changes).
std::string_view CharacterData(pugi::xml_node element, std::string& joined) {
  pugi::xml_node child = element.first_child();
  if (!child) return element.text().get();  // at most the piece kept in the element itself
  std::string_view first = element.value();  // that piece, when the text comes first
  size_t pieces = first.empty() ? 0 : 1;
  for (; child; child = child.next_sibling()) {
    const pugi::xml_node_type type = child.type();
    if (type != pugi::node_pcdata && type != pugi::node_cdata) continue;
    if (pieces++ == 0) first = child.value();
  }
  if (pieces <= 1) return first;
  joined.assign(element.value());
  for (child = element.first_child(); child; child = child.next_sibling())
    if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) joined += child.value();
  return joined;
}

std::optional<int64_t> IntegerText(pugi::xml_node element) {
  int32_t value = 0;
  std::string joined;
  if (!element || !ParseStrictInteger(CharacterData(element, joined), value)) return std::nullopt;
  return value;
}

// What the image code needs to know about an "XImage" object. The name may
// be joined from pieces in `joined`, which must outlive the result.
ImageFields ImageFieldsOf(pugi::xml_node object, std::string& joined) {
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
  image.name = CharacterData(name, joined);
  image.width = IntegerText(width);
  image.height = IntegerText(height);
  image.mip_levels = IntegerText(mips);
  image.format = IntegerText(format);
  return image;
}

}  // namespace

// ---- Field elements of one archive element --------------------------------

// The children of one archive element (an object or a collection item), found
// by field name without regard to case, in document order. A small element
// keeps its children in runs of one name (a collection's items usually stand
// together), so a field's lookup compares one name per run; an element with
// many children gets a hash index instead. Names are compared where pugixml
// keeps them, as terminated strings: most compares end at the first
// character, so no name is measured.
class ObjectEncoder::FieldElements {
 public:
  [[gnu::always_inline]] explicit FieldElements(pugi::xml_node parent) {
    size_t count = 0;
    for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling()) {
      // Only elements have names: text nodes (mixed content) never match.
      const char* name = child.name();
      if (name[0] == '\0') continue;
      if (count < kLinearLimit) {
        new (&children_.nodes[count]) pugi::xml_node(child);
        if (run_count_ == 0 || !Equals(runs_[run_count_ - 1].name, name))
          runs_[run_count_++] = Run{name, static_cast<uint32_t>(count), static_cast<uint32_t>(count)};
        ++runs_[run_count_ - 1].end;
      }
      ++count;
    }
    if (count <= kLinearLimit) {
      distinct_ = RunNamesDistinct();
      return;
    }
    indexed_ = true;
    for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling())
      if (child.type() == pugi::node_element) index_[child.name()].nodes.push_back(child);
  }

  // The children named `name` without regard to case, in document order.
  // Valid until the next call on this object.
  [[gnu::always_inline]] std::span<const pugi::xml_node> Named(std::string_view name) const {
    if (indexed_) {
      auto it = index_.find(name);
      if (it == index_.end()) return {};
      it->second.asked = true;
      return it->second.nodes;
    }
    if (distinct_) {
      // At most one run matches. Fields come in the order their elements
      // were written, so the search starts behind the last match.
      for (size_t k = 0; k < run_count_; ++k) {
        const size_t r = cursor_ + k < run_count_ ? cursor_ + k : cursor_ + k - run_count_;
        if (!EqualsIgnoringCase(runs_[r].name, name)) continue;
        asked_runs_ |= uint64_t{1} << r;
        cursor_ = r + 1 < run_count_ ? r + 1 : 0;
        return std::span<const pugi::xml_node>(children_.nodes + runs_[r].begin, runs_[r].end - runs_[r].begin);
      }
      return {};
    }
    std::span<const pugi::xml_node> found;
    size_t gathered = 0;  // matches_ is used once a second run matches
    for (size_t r = 0; r < run_count_; ++r) {
      const Run& run = runs_[r];
      if (!EqualsIgnoringCase(run.name, name)) continue;
      asked_runs_ |= uint64_t{1} << r;
      std::span<const pugi::xml_node> nodes(children_.nodes + run.begin, run.end - run.begin);
      if (found.empty()) {
        found = nodes;
        continue;
      }
      if (gathered == 0) gathered = Gather(found, 0);
      gathered = Gather(nodes, gathered);
    }
    return gathered ? std::span<const pugi::xml_node>(matches_.nodes, gathered) : found;
  }

  // The first child whose name is exactly `name`.
  [[gnu::always_inline]] pugi::xml_node FirstExact(std::string_view name) const {
    if (!indexed_) {
      for (size_t r = 0; r < run_count_; ++r) {
        if (!Equals(runs_[r].name, name)) continue;
        asked_runs_ |= uint64_t{1} << r;
        return children_.nodes[runs_[r].begin];
      }
      return pugi::xml_node();
    }
    for (pugi::xml_node child : Named(name))
      if (name == child.name()) return child;
    return pugi::xml_node();
  }

  // True when every child's name was asked for (the usual case, checked
  // without a walk).
  bool AllAsked() const {
    return !indexed_ && (run_count_ == 64 ? asked_runs_ == ~uint64_t{0} : asked_runs_ == (uint64_t{1} << run_count_) - 1);
  }

  // Calls `f` for every child element whose name no lookup asked for.
  template <typename F>
  void ForEachUnasked(F&& f) const {
    if (!indexed_) {
      for (size_t r = 0; r < run_count_; ++r)
        if (!(asked_runs_ >> r & 1))
          for (uint32_t i = runs_[r].begin; i < runs_[r].end; ++i) f(children_.nodes[i]);
      return;
    }
    for (const auto& [name, named] : index_)
      if (!named.asked)
        for (pugi::xml_node node : named.nodes) f(node);
  }

 private:
  // A terminated name against a field name (which holds no NUL).
  [[gnu::always_inline]] static bool EqualsIgnoringCase(const char* z, std::string_view name) {
    for (char c : name)
      if (LowerAsciiChar(*z++) != LowerAsciiChar(c)) return false;
    return *z == '\0';
  }
  [[gnu::always_inline]] static bool Equals(const char* z, std::string_view name) {
    for (char c : name)
      if (*z++ != c) return false;
    return *z == '\0';
  }
  static bool Equals(const char* a, const char* b) { return std::strcmp(a, b) == 0; }
  static bool EqualsIgnoringCase(const char* a, const char* b) {
    for (; *a != '\0'; ++a, ++b)
      if (LowerAsciiChar(*a) != LowerAsciiChar(*b)) return false;
    return *b == '\0';
  }

  // True when no two runs share a name (without regard to case). Checked
  // for a handful of runs only; more are searched in full.
  bool RunNamesDistinct() const {
    if (run_count_ > kDistinctCheckLimit) return false;
    for (size_t a = 0; a < run_count_; ++a)
      for (size_t b = a + 1; b < run_count_; ++b)
        if (EqualsIgnoringCase(runs_[a].name, runs_[b].name)) return false;
    return true;
  }

  // Children [begin, end) of children_ that share one name.
  struct Run {
    const char* name;
    uint32_t begin, end;
  };

  // Scanning a few dozen runs beats building a hash index for them.
  static constexpr size_t kLinearLimit = 64;
  static constexpr size_t kDistinctCheckLimit = 16;

  // Room for nodes that are constructed only where used: pugixml's node
  // constructor is a library call, and most of the room stays empty.
  union NodeRoom {
    NodeRoom() {}
    pugi::xml_node nodes[kLinearLimit];
  };
  // Appends `nodes` to matches_ at `at`; returns the new count.
  size_t Gather(std::span<const pugi::xml_node> nodes, size_t at) const {
    for (pugi::xml_node node : nodes) new (&matches_.nodes[at++]) pugi::xml_node(node);
    return at;
  }

  NodeRoom children_;  // the first min(count, kLinearLimit) are constructed
  std::array<Run, kLinearLimit> runs_;
  size_t run_count_ = 0;
  bool distinct_ = false;
  mutable size_t cursor_ = 0;  // the run after the last match (distinct runs)
  mutable NodeRoom matches_;
  bool indexed_ = false;
  // Which runs (or, indexed, which names) a lookup asked for: the rest are
  // no fields of the type.
  struct Children {
    std::vector<pugi::xml_node> nodes;
    mutable bool asked = false;
  };
  std::unordered_map<std::string_view, Children, CaseInsensitiveHash, CaseInsensitiveEqual> index_;
  mutable uint64_t asked_runs_ = 0;  // bit r: run r (kLinearLimit runs at most)
  static_assert(kLinearLimit <= 64, "one bit per run");
};

// ---- Warnings about values -------------------------------------------------------

namespace {

// A value text as a warning quotes it.
std::string Quoted(std::string_view text) {
  constexpr size_t kLongest = 40;
  if (text.size() > kLongest) return "\"" + std::string(text.substr(0, kLongest)) + "...\"";
  return "\"" + std::string(text) + "\"";
}

}  // namespace

class ObjectEncoder::ValueWarnings final : public ValueTextReport {
 public:
  explicit ValueWarnings(ObjectEncoder& encoder) : encoder_(encoder) {}

  void Unconverted(ValueType type, std::string_view token) override {
    encoder_.WarnValue(WarningKind::Unconverted, token.data(), [&] {
      return Quoted(token) + " is no " + std::string(ValueTypeName(type)) + "; 0 written";
    });
  }
  void OutOfRange(ValueType type, std::string_view token) override {
    encoder_.WarnValue(WarningKind::OutOfRange, token.data(), [&] {
      return std::string(token) + " is outside the range of " + std::string(ValueTypeName(type)) +
             "; its low bits written";
    });
  }
  void FloatCountDiffers(ValueType type, std::string_view text, size_t floats) override {
    encoder_.WarnValue(WarningKind::CountDiffers, text.data(), [&] {
      return std::string(ValueTypeName(type)) + " holds " + std::to_string(FloatCount(type)) + " numbers, " +
             Quoted(text) + " has " + std::to_string(floats) + "; those written";
    });
  }

 private:
  ObjectEncoder& encoder_;
};

const char* ObjectEncoder::Resolve(const ValuePlace& place) const {
  if (place.value && options_.Places && options_.Places->OffsetOf(place.value)) return place.value;
  return place.element ? PlaceOf(place.element) : nullptr;
}

template <typename What>
void ObjectEncoder::WarnValue(WarningKind kind, const char* at, What&& what) {
  // A token of a list is a view into the element's text; an unquoted copy is not.
  const bool in_text = options_.Places && options_.Places->OffsetOf(at);
  warnings_.Warn(kind, in_text ? at : Resolve(at_), [&] {
    std::string line = ObjectName(object_);
    if (field_) line += ", field " + field_->name;
    return line + ": " + what();
  });
}

void ObjectEncoder::WarnNotFields(const FieldElements& elements, pugi::xml_node parent, const SchemeType* type) {
  if (elements.AllAsked()) return;
  elements.ForEachUnasked([&](pugi::xml_node child) {
    warnings_.Warn(WarningKind::NotAField, PlaceOf(child), [&] {
      std::string line = ObjectName(object_) + ": " + child.name() + " is no field";
      if (type) line += " of " + type->name;
      if (parent != object_) line += " in " + std::string(parent.name());
      return line + "; ignored";
    });
  });
}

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
// and its final bytes when marked strings have to be put in. Frames are kept
// from one container to the next at the same depth of the walk, so their
// buffers keep their capacity and most containers allocate nothing but
// their own bytes.
struct ObjectEncoder::Frame {
  uint32_t position = 0;
  Draft draft;
  size_t next_mark = 0;
  ByteBuffer out;
  size_t copied = 0;  // bytes of the draft already in `out`

  void Reset(uint32_t new_position) {
    position = new_position;
    draft.bytes.clear();
    draft.marks.clear();
    draft.arena.clear();
    draft.failure = nullptr;
    draft.deferring = false;
    draft.has_string_marks = false;
    next_mark = 0;
    out.clear();
    copied = 0;
  }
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
      if ((slots_[i] & ~uint64_t{0xFFFFFFFF}) == fragment && containers[slots_[i] & 0xFFFFFFFF].Name == name) {
        duplicates.emplace_back(k, static_cast<uint32_t>(slots_[i] & 0xFFFFFFFF));  // an earlier position holds it
        break;
      }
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

ObjectEncoder::ObjectEncoder(TXom& doc, const Scheme& scheme, Archive& archive, std::vector<uint32_t> elements,
                             const EncodeOptions& options, Diagnostics& diagnostics, EncodeWarnings& warnings)
    : doc_(doc),
      scheme_(scheme),
      options_(options),
      diagnostics_(diagnostics),
      warnings_(warnings),
      value_warnings_(std::make_unique<ValueWarnings>(*this)),
      archive_(archive),
      elements_(std::move(elements)),
      by_name_(doc.Containers()) {
  states_.assign(doc_.Containers().size(), State::Pending);
  type_cache_.resize(doc_.Handle.Types.size());
  for (const auto& duplicate : by_name_.duplicates) {
    const uint32_t position = duplicate.first;
    const uint32_t reached = duplicate.second;
    warnings_.Warn(WarningKind::DuplicateId, PlaceOfObject(position), [&] {
      return NameOfObject(position) + ": the object at " + warnings_.Place(PlaceOfObject(reached)) +
             " has this id too; references reach only that one";
    });
  }
}

std::string ObjectEncoder::NameOfObject(uint32_t position) const {
  return ObjectName(archive_.ObjectElementName(elements_[position]), doc_.Containers()[position].Name);
}

const char* ObjectEncoder::PlaceOfObject(uint32_t position) const { return archive_.ObjectPlace(elements_[position]); }

void ObjectEncoder::WarnUnreached() {
  for (uint32_t k = 1; k < states_.size(); ++k) {
    if (states_[k] != State::Pending) continue;
    warnings_.Warn(WarningKind::Unreached, PlaceOfObject(k), [&] {
      return NameOfObject(k) + ": no reference reaches this object from the root; its data are not written";
    });
  }
}

ObjectEncoder::~ObjectEncoder() = default;

uint32_t ObjectEncoder::FindByName(std::string_view name) const { return by_name_.Find(name); }

void ObjectEncoder::EncodeContainer(uint32_t position) {
  if (position == 0 || position >= states_.size() || states_[position] != State::Pending) return;
  depth_ = 0;  // a walk that ended in an error left its frames behind
  Begin(position);
  while (depth_ > 0) {
    Frame& frame = frames_[depth_ - 1];
    Draft& draft = frame.draft;
    if (frame.next_mark == draft.marks.size()) {
      Finish(frame);
      --depth_;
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
          --depth_;
        }
        Begin(target);  // invalidates `frame`
        break;
      }
      case Draft::Kind::Failure:
        std::rethrow_exception(draft.failure);
    }
  }
}

void ObjectEncoder::Finish(Frame& frame) {
  Draft& draft = frame.draft;
  ByteBuffer& bytes = draft.has_string_marks ? frame.out : draft.bytes;
  if (draft.has_string_marks) frame.out.insert(frame.out.end(), draft.bytes.begin() + frame.copied, draft.bytes.end());
  TContainer& container = doc_.Containers()[frame.position];
  if (bytes.size() >= kKeepDraftBytes)
    container.TakeData(std::move(bytes));  // a large list: not copied again
  else
    container.TakeData(ByteBuffer(bytes.begin(), bytes.end()));  // the frame keeps its buffer
  states_[frame.position] = State::Encoded;
}

void ObjectEncoder::Begin(uint32_t position) {
  states_[position] = State::Begun;
  if (options_.LogReading) diagnostics_.Log(doc_.Containers()[position].Name + " [" + std::to_string(position) + "]");
  if (depth_ == frames_.size()) frames_.emplace_back();
  Frame& frame = frames_[depth_++];
  frame.Reset(position);
  DraftContainer(position, frame.draft);
}

const SchemeType& ObjectEncoder::TypeOf(uint32_t position) {
  std::string_view name = archive_.ObjectElementName(elements_[position]);
  auto& cached = type_cache_[static_cast<size_t>(doc_.Containers()[position].TypeIndex)];
  if (cached.second != nullptr && cached.first == name) return *cached.second;
  const SchemeType* type = scheme_.FindSchemeType(name);
  if (type == nullptr) throw RunError(ErrorKind::TypeNotInScheme, {name});
  cached = {name, type};
  return *type;
}

void ObjectEncoder::DraftContainer(uint32_t position, Draft& draft) {
  object_ = archive_.OpenObject(elements_[position]);
  field_ = nullptr;
  at_ = {object_, nullptr};
  try {
    try {
      const SchemeType& type = TypeOf(position);
      const TContainer& container = doc_.Containers()[position];
      if (container.HasCtnr) {
        // The 3-byte container header: Zver, least significant byte first.
        uint32_t zver = static_cast<uint32_t>(container.Zver);
        for (int i = 0; i < 3; ++i) AppendU8(draft.bytes, static_cast<uint8_t>(zver >> (8 * i)));
      }
      EncodeFields(type, object_, draft);
    } catch (RunError& error) {
      warnings_.Place(error, Resolve(at_), object_, field_ ? std::string_view(field_->name) : std::string_view());
      throw;
    }
  } catch (...) {
    // Before the first visit mark nothing is pending, so the error is the
    // next event of the walk; after it, the walk must get there first.
    if (!draft.deferring) throw;
    draft.failure = std::current_exception();
    draft.marks.push_back({Draft::Kind::Failure, draft.bytes.size()});
  }
}

// Types whose rule reads the empty text (as 0 or the empty string) rather
// than refusing it.
bool EmptyTextReads(ValueType type) {
  switch (TraitsOf(type).reading) {
    case ValueReading::Lenient:
    case ValueReading::HexText:
    case ValueReading::Floats:
    case ValueReading::String:
      return true;
    default:
      return false;
  }
}

void ObjectEncoder::EncodeFields(const SchemeType& type, pugi::xml_node object, Draft& draft) {
  fields_at_ = object;
  FieldElements elements(object);
  TKeyValueList counter;
  for (const Field* field : type.fields) EncodeField(*field, elements, counter, draft);
  field_ = nullptr;
  WarnNotFields(elements, object, &type);
}

void ObjectEncoder::EncodeField(const Field& field, const FieldElements& parent, TKeyValueList& counter,
                                Draft& draft) {
  field_ = &field;
  at_ = {fields_at_, nullptr};  // until the field's element is found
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
      at_ = {element, nullptr};
      int32_t count = RequireIntegerAttribute(element, "Xpack");
      if (field.kind == FieldKind::PackedCollection)
        WriteVarInt(draft.bytes, static_cast<uint32_t>(count));
      else
        AppendU32(draft.bytes, static_cast<uint32_t>(count));
      if (count > 0) EncodePacked(field, element, static_cast<uint32_t>(count), draft);
      break;
    }
    case FieldKind::KeyCollectionUnpacked:
      throw RunError(ErrorKind::XpackNotFound, {field.xtype});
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
    const pugi::xml_node outer_at = fields_at_;
    fields_at_ = item;
    FieldElements item_elements(item);
    TKeyValueList item_counter;
    for (const Field& sub_field : field.children) EncodeField(sub_field, item_elements, item_counter, draft);
    WarnNotFields(item_elements, item, nullptr);
    field_ = &field;
    fields_at_ = outer_at;
  }
}

void ObjectEncoder::EncodeValues(const Field& field, pugi::xml_node element, Draft& draft) {
  at_ = {element, nullptr};
  if (field.has_text) {
    if (field.text_type != ValueType::None) WriteValue(field.text_type, CharacterData(element, joined_), draft);
    return;
  }
  for (const FieldAttribute& attribute : field.attributes) {
    const pugi::xml_attribute a = element.attribute(attribute.name.c_str());
    const char* text = a.value();  // "" when there is no such attribute
    at_ = {element, text};
    if (attribute.is_href) {
      WriteReference(text, draft);
      continue;
    }
    if (text[0] == '\0' && !a && EmptyTextReads(attribute.type)) {
      // The decoder writes every value attribute: one left out is written
      // as the empty text reads, and said once (not again as a text).
      warnings_.Warn(WarningKind::MissingValue, Resolve(at_), [&] {
        return ObjectName(object_) + ", field " + field.name + ": attribute " + attribute.name + " (" +
               std::string(ValueTypeName(attribute.type)) + ") is missing; written as the empty text reads";
      });
      if (attribute.type == ValueType::XString)
        WriteString({}, /*stable=*/true, draft);
      else
        quarvel::WriteValue(attribute.type, {}, draft.bytes, doc_);
      continue;
    }
    WriteValue(attribute.type, text, draft);
  }
}

void ObjectEncoder::EncodePacked(const Field& field, pugi::xml_node element, uint32_t count, Draft& draft) {
  ValueType type = field.text_type;
  if (type == ValueType::None) return;
  at_ = {element, nullptr};
  std::string_view text = CharacterData(element, joined_);
  const size_t start = draft.bytes.size();
  WritePackedText(type, element, text, count, draft);
  // A list of fixed-width values (and raw bytes) must hold as many as "Xpack"
  // says, or the container's layout no longer fits its count.
  const size_t width = TraitsOf(type).packed_width;
  if (type != ValueType::XString && draft.bytes.size() - start != size_t{count} * width) {
    const size_t found = (draft.bytes.size() - start) / width;
    warnings_.Warn(WarningKind::CountDiffers, Resolve(at_), [&] {
      return ObjectName(object_) + ", field " + field.name + ": Xpack says " + std::to_string(count) +
             " values, the text holds " + std::to_string(found);
    });
  }
}

void ObjectEncoder::WritePackedText(ValueType type, pugi::xml_node element, std::string_view text, uint32_t count,
                                    Draft& draft) {
  // Room for the values announced, as far as the text can hold them (each
  // takes a character and a separator at least), so a large list is not
  // copied over and over while it grows.
  if (size_t width = TraitsOf(type).width) {
    size_t values = std::min<size_t>(count, text.size() / 2 + 1);
    ReserveLarge(draft.bytes, draft.bytes.size() + values * width);
  }
  if (type == ValueType::XString) {
    ForEachToken(text, [this, &draft](std::string_view token) { WriteString(token, /*stable=*/false, draft); });
    return;
  }
  pugi::xml_node object = element.parent();
  if (type == ValueType::XBase64Byte && std::strcmp(object.name(), "XImage") == 0) {
    std::string joined_name;
    ImageFields image = ImageFieldsOf(object, joined_name);
    ImageInsertHook insert = [&image](std::string_view data, ByteBuffer& out) { InsertImage(image, data, out); };
    quarvel::WritePacked(type, text, draft.bytes, doc_, &insert, value_warnings_.get());
    return;
  }
  quarvel::WritePacked(type, text, draft.bytes, doc_, nullptr, value_warnings_.get());
}

void ObjectEncoder::WriteValue(ValueType type, std::string_view text, Draft& draft) {
  if (type == ValueType::XString)
    WriteString(text, /*stable=*/text.data() != joined_.data(), draft);
  else
    quarvel::WriteValue(type, text, draft.bytes, doc_, value_warnings_.get());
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
  if (target == 0) {
    warnings_.Warn(WarningKind::UnknownHref, target_name.data(), [&] {
      std::string line = ObjectName(object_);
      if (field_) line += ", field " + field_->name;
      return line + ": href " + Quoted(target_name) + " names no object; written as no reference";
    });
  }
  // A begun container (a cycle, or one on the current chain) gets its position only.
  if (target == 0 || states_[target] != State::Pending) return;
  draft.marks.push_back({Draft::Kind::Visit, draft.bytes.size(), target});
  draft.deferring = true;
}

}  // namespace quarvel
