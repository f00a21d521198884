#include "encode/Encoder.h"

#include <algorithm>
#include <array>
#include <exception>
#include <span>
#include <string>

#include "encode/ArchiveNumbers.h"
#include "image/ImageTransfer.h"
#include "scheme/PackedOnTwoCores.h"
#include "scheme/ValueCodec.h"
#include "util/Base64.h"
#include "util/Errors.h"
#include "platform/LargeMemory.h"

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

// What the image code needs to know about an image element: the first
// element of each image field, matched as field elements are. The name may
// be joined from pieces in `joined`, which must outlive the result.
ImageFields ImageFieldsOf(pugi::xml_node image_element, std::string& joined) {
  std::array<pugi::xml_node, kImageFieldCount> found;
  for (pugi::xml_node child : image_element.children()) {
    if (child.type() != pugi::node_element) continue;
    const std::optional<ImageField> field = ImageFieldNamed(child.name());
    if (field && !found[static_cast<size_t>(*field)]) found[static_cast<size_t>(*field)] = child;
  }
  auto element = [&found](ImageField field) { return found[static_cast<size_t>(field)]; };
  ImageFields image;
  image.id = image_element.attribute("id").value();
  image.name = CharacterData(element(ImageField::Name), joined);
  image.width = IntegerText(element(ImageField::Width));
  image.height = IntegerText(element(ImageField::Height));
  image.mip_levels = IntegerText(element(ImageField::MipLevels));
  image.format = IntegerText(element(ImageField::Format));
  return image;
}

}  // namespace

// ---- Warnings about values -------------------------------------------------------

namespace {

// A value text as a warning quotes it.
std::string Quoted(std::string_view text) {
  constexpr size_t kLongest = 40;
  if (text.size() > kLongest) return "\"" + std::string(text.substr(0, kLongest)) + "...\"";
  return "\"" + std::string(text) + "\"";
}

}  // namespace

// The codec's reports about one value, made warnings in that value's context.
class ObjectEncoder::ValueWarnings final : public ValueTextReport {
 public:
  ValueWarnings(ObjectEncoder& encoder, const Context& context) : encoder_(encoder), context_(context) {}

  void Unconverted(ValueType type, std::string_view token) override {
    encoder_.WarnValue(WarningKind::Unconverted, token.data(), context_, [&] {
      return WarningText(WarningLine::NotAValue, {Quoted(token), ValueTypeName(type)});
    });
  }
  void OutOfRange(ValueType type, std::string_view token) override {
    encoder_.WarnValue(WarningKind::OutOfRange, token.data(), context_, [&] {
      return WarningText(WarningLine::OutOfRange, {token, ValueTypeName(type)});
    });
  }
  void FloatCountDiffers(ValueType type, std::string_view text, size_t floats) override {
    encoder_.WarnValue(WarningKind::CountDiffers, text.data(), context_, [&] {
      return WarningText(WarningLine::FloatCount,
                         {ValueTypeName(type), std::to_string(FloatCount(type)), Quoted(text), std::to_string(floats)});
    });
  }

 private:
  ObjectEncoder& encoder_;
  const Context& context_;
};

const char* ObjectEncoder::Resolve(const Context& context) const {
  if (context.value && options_.places && options_.places->OffsetOf(context.value)) return context.value;
  return context.element ? PlaceOf(context.element) : nullptr;
}

void ObjectEncoder::PlaceError(RunError& error, const Context& context) const {
  warnings_.Place(error, Resolve(context), context.object,
                  context.field ? std::string_view(context.field->name) : std::string_view());
}

template <typename Step>
decltype(auto) ObjectEncoder::Placed(const Context& context, Step&& step) const {
  try {
    return step();
  } catch (RunError& error) {
    PlaceError(error, context);
    throw;
  }
}

std::string ObjectEncoder::Subject(const Context& context) {
  std::string line = ObjectName(context.object);
  if (context.field) line += ", field " + context.field->name;
  return line;
}

template <typename What>
void ObjectEncoder::WarnValue(WarningKind kind, const char* at, const Context& context, What&& what) {
  // A token of a list is a view into the element's text; an unquoted copy is not.
  const bool in_text = options_.places && options_.places->OffsetOf(at);
  warnings_.Warn(kind, in_text ? at : Resolve(context), [&] { return Subject(context) + ": " + what(); });
}

// The children of the context's element that no field asked for.
void ObjectEncoder::WarnNotFields(const FieldElements& elements, const SchemeType* type, const Context& context) {
  if (elements.AllAsked()) return;
  elements.ForEachUnasked([&](pugi::xml_node child) {
    warnings_.Warn(WarningKind::NotAField, PlaceOf(child), [&] {
      std::string where;
      if (type) where += " of " + type->name;
      if (context.element != context.object) where += " in " + std::string(context.element.name());
      return ObjectName(context.object) + ": " + WarningText(WarningLine::ElementNotAField, {child.name(), where});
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

ObjectEncoder::ObjectEncoder(TXom& doc, const Scheme& scheme, Archive& archive, std::vector<uint32_t> elements,
                             const EncodeOptions& options, Diagnostics& diagnostics, EncodeWarnings& warnings)
    : doc_(doc),
      scheme_(scheme),
      options_(options),
      diagnostics_(diagnostics),
      warnings_(warnings),
      archive_(archive),
      elements_(std::move(elements)),
      by_name_(doc.Containers()) {
  states_.assign(doc_.Containers().size(), State::Pending);
  type_cache_.resize(doc_.Handle.Types.size());
  for (const auto& duplicate : by_name_.duplicates) {
    const uint32_t position = duplicate.first;
    const uint32_t reached = duplicate.second;
    warnings_.Warn(WarningKind::DuplicateId, PlaceOfObject(position), [&] {
      return NameOfObject(position) + ": " +
             WarningText(WarningLine::DuplicateId, {warnings_.Place(PlaceOfObject(reached))});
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
      return NameOfObject(k) + ": " + WarningText(WarningLine::Unreached);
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
  if (options_.log_reading) diagnostics_.Log(doc_.Containers()[position].Name + " [" + std::to_string(position) + "]");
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
  if (type == nullptr) throw RunError(ErrorKind::ArchiveTypeNotInScheme, {name});
  cached = {name, type};
  return *type;
}

void ObjectEncoder::DraftContainer(uint32_t position, Draft& draft) {
  const pugi::xml_node object = archive_.OpenObject(elements_[position]);
  const Context context{object, nullptr, object, nullptr};
  try {
    Placed(context, [&] {
      const SchemeType& type = TypeOf(position);
      const TContainer& container = doc_.Containers()[position];
      if (container.HasCtnr) {
        // The 3-byte container header: Zver, least significant byte first.
        uint32_t zver = static_cast<uint32_t>(container.Zver);
        for (int i = 0; i < 3; ++i) AppendU8(draft.bytes, static_cast<uint8_t>(zver >> (8 * i)));
      }
      EncodeFields(type, context, draft);
    });
  } catch (...) {
    // Before the first visit mark nothing is pending, so the error is the
    // next event of the walk; after it, the walk must get there first.
    if (!draft.deferring) throw;
    draft.failure = std::current_exception();
    draft.marks.push_back({Draft::Kind::Failure, draft.bytes.size()});
  }
}

namespace {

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

}  // namespace

void ObjectEncoder::EncodeFields(const SchemeType& type, const Context& context, Draft& draft) {
  FieldElements elements(context.element);
  TKeyValueList counter;
  for (const Field* field : type.fields) EncodeField(*field, elements, counter, context, draft);
  WarnNotFields(elements, &type, context);
}

void ObjectEncoder::EncodeField(const Field& field, const FieldElements& parent, TKeyValueList& counter,
                                const Context& outer, Draft& draft) {
  const Context context = outer.InField(field);  // at the parent until the field's element is found
  Placed(context, [&] { EncodeFieldElements(field, parent, counter, context, draft); });
}

void ObjectEncoder::EncodeFieldElements(const Field& field, const FieldElements& parent, TKeyValueList& counter,
                                        const Context& context, Draft& draft) {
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
    EncodeValues(field, context.At(element), draft);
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
      EncodeValues(field, context.At(element), draft);
      break;
    }
    case FieldKind::Collection: {
      std::span<const pugi::xml_node> items = parent.Named(field.name);
      WriteVarInt(draft.bytes, static_cast<uint32_t>(items.size()));
      for (pugi::xml_node item : items) EncodeValues(field, context.At(item), draft);
      break;
    }
    case FieldKind::MapCollection: {
      std::span<const pugi::xml_node> items = parent.Named(field.name);
      AppendU32(draft.bytes, static_cast<uint32_t>(items.size()));
      for (pugi::xml_node item : items) EncodeValues(field, context.At(item), draft);
      break;
    }
    case FieldKind::ClipCollection:
    case FieldKind::ChannelCollection:
      EncodeCollectionItems(field, parent, context, draft);
      break;
    case FieldKind::PackedCollection:
    case FieldKind::KeyCollection: {
      pugi::xml_node element = parent.FirstExact(field.name);
      if (!element) throw PropertyNotFound(field);
      EncodePacked(field, context.At(element), draft);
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
void ObjectEncoder::EncodeCollectionItems(const Field& field, const FieldElements& parent, const Context& context,
                                          Draft& draft) {
  std::span<const pugi::xml_node> items = parent.Named(field.name);
  AppendU32(draft.bytes, static_cast<uint32_t>(items.size()));
  for (pugi::xml_node item : items) {
    const Context item_context = context.At(item);
    if (field.kind == FieldKind::ClipCollection) EncodeValues(field, item_context, draft);
    FieldElements item_elements(item);
    TKeyValueList item_counter;
    for (const Field& sub_field : field.children)
      EncodeField(sub_field, item_elements, item_counter, item_context, draft);
    WarnNotFields(item_elements, nullptr, item_context);
  }
}

// The values of `field` in the context's element.
void ObjectEncoder::EncodeValues(const Field& field, const Context& context, Draft& draft) {
  const pugi::xml_node element = context.element;
  if (field.has_text) {
    if (field.text_type != ValueType::None)
      WriteText(ValueText{field.text_type, CharacterData(element, joined_)}, context, draft);
    return;
  }
  for (const FieldAttribute& attribute : field.attributes) {
    const pugi::xml_attribute a = element.attribute(attribute.name.c_str());
    const char* text = a.value();  // "" when there is no such attribute
    const Context value_context = context.At(element, text);
    if (attribute.is_href) {
      WriteReference(text, value_context, draft);
      continue;
    }
    if (text[0] == '\0' && !a && EmptyTextReads(attribute.type)) {
      // The decoder writes every value attribute: one left out is written
      // as the empty text reads, and said once (not again as a text).
      warnings_.Warn(WarningKind::MissingValue, Resolve(value_context), [&] {
        return Subject(value_context) + ": " +
               WarningText(WarningLine::MissingValue, {attribute.name, ValueTypeName(attribute.type)});
      });
      WriteText(ValueText{attribute.type, {}, ValueText::Form::LeftOut}, value_context, draft);
      continue;
    }
    WriteText(ValueText{attribute.type, text}, value_context, draft);
  }
}

// A packed list: its count ("Xpack") and its values, the context at its element.
void ObjectEncoder::EncodePacked(const Field& field, const Context& context, Draft& draft) {
  const int32_t count = Placed(context, [&] { return RequireIntegerAttribute(context.element, "Xpack"); });
  if (field.kind == FieldKind::PackedCollection)
    WriteVarInt(draft.bytes, static_cast<uint32_t>(count));
  else
    AppendU32(draft.bytes, static_cast<uint32_t>(count));
  if (count > 0) EncodePackedValues(field, context, static_cast<uint32_t>(count), draft);
}

void ObjectEncoder::EncodePackedValues(const Field& field, const Context& context, uint32_t count, Draft& draft) {
  ValueType type = field.text_type;
  if (type == ValueType::None) return;
  std::string_view text = CharacterData(context.element, joined_);
  const size_t start = draft.bytes.size();
  WriteText(ValueText{type, text, ValueText::Form::Packed, count}, context, draft);
  // A list of fixed-width values (and raw bytes) must hold as many as "Xpack"
  // says, or the container's layout no longer fits its count.
  const size_t width = TraitsOf(type).packed_width;
  if (type != ValueType::XString && draft.bytes.size() - start != size_t{count} * width) {
    const size_t found = (draft.bytes.size() - start) / width;
    warnings_.Warn(WarningKind::CountDiffers, Resolve(context), [&] {
      return Subject(context) + ": " +
             WarningText(WarningLine::XpackCount, {std::to_string(count), std::to_string(found)});
    });
  }
}

void ObjectEncoder::ReserveList(const ValueText& value, ByteBuffer& bytes) const {
  // Room for the values announced, as far as the text can hold them (each
  // takes a character and a separator at least), so a large list is not
  // copied over and over while it grows; for Base64, the room its decoder
  // asks for.
  const size_t width = TraitsOf(value.type).width;
  const size_t room = value.type == ValueType::XBase64Byte
                          ? Base64DecodedMost(value.text.size())
                          : std::min<size_t>(value.count, value.text.size() / 2 + 1) * width;
  if (room == 0) return;
  ReserveLarge(bytes, bytes.size() + room);
  // The room is fresh memory, which the system clears page by page as it is
  // first written: on a virtual machine that costs more than the writing.
  ReadyRoom(bytes.data() + bytes.size(), bytes.capacity() - bytes.size(), options_.spare_core);
}

void ObjectEncoder::WriteText(const ValueText& value, const Context& context, Draft& draft) {
  const ValueType type = value.type;
  const std::string_view text = value.text;
  if (type == ValueType::XString) {
    if (value.form == ValueText::Form::Packed)
      ForEachToken(text, [this, &draft](std::string_view token) { WriteString(token, /*stable=*/false, draft); });
    else
      WriteString(text, /*stable=*/text.data() != joined_.data(), draft);
    return;
  }
  ValueWarnings warnings(*this, context);
  Placed(context, [&] {
    switch (value.form) {
      case ValueText::Form::One:
        WriteValue(type, text, draft.bytes, doc_, &warnings);
        return;
      case ValueText::Form::LeftOut:
        WriteValue(type, text, draft.bytes, doc_);
        return;
      case ValueText::Form::Packed:
        break;
    }
    ReserveList(value, draft.bytes);
    const pugi::xml_node holder = context.element.parent();
    if (type == ValueType::XBase64Byte && IsImageElement(holder.name())) {
      std::string joined_name;
      ImageFields image = ImageFieldsOf(holder, joined_name);
      ImageInsertHook insert = [&](std::string_view data, ByteBuffer& out) {
        InsertNotes notes;
        InsertImage(image, data, out, &notes);
        WarnPicture(notes, data, image, context);
      };
      WritePacked(type, text, draft.bytes, doc_, &insert, &warnings);
      return;
    }
    if (options_.spare_core)
      WritePackedOnTwoCores(type, text, draft.bytes, doc_, &warnings, second_half_);
    else
      WritePacked(type, text, draft.bytes, doc_, nullptr, &warnings);
  });
}

// What inserting a picture changed on the way: the picture is named as the
// archive names it.
void ObjectEncoder::WarnPicture(const InsertNotes& notes, std::string_view text, const ImageFields& image,
                                const Context& context) {
  const std::string_view name = TrimmedPictureName(text);
  // "kImageFormat_DXT1" is DXT1 to the user.
  std::string form = image.format ? ImageFormatName(*image.format) : std::string("?");
  if (form.rfind("kImageFormat_", 0) == 0) form.erase(0, std::string_view("kImageFormat_").size());
  if (notes.compressed_again)
    WarnValue(WarningKind::Recompressed, Resolve(context), context,
              [&] { return WarningText(WarningLine::Recompressed, {name, form}); });
  if (notes.alpha_rounded > 0)
    WarnValue(WarningKind::AlphaRounded, Resolve(context), context, [&] {
      const std::string pixels =
          std::to_string(notes.alpha_rounded) + (notes.alpha_rounded == 1 ? " pixel" : " pixels");
      return WarningText(WarningLine::AlphaRounded, {name, pixels, form});
    });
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

void ObjectEncoder::WriteReference(std::string_view target_name, const Context& context, Draft& draft) {
  if (target_name.empty()) {
    WriteVarInt(draft.bytes, 0);
    return;
  }
  uint32_t target = FindByName(target_name);
  WriteVarInt(draft.bytes, target);
  if (target == 0) {
    warnings_.Warn(WarningKind::UnknownHref, target_name.data(), [&] {
      return Subject(context) + ": " + WarningText(WarningLine::UnknownHref, {Quoted(target_name)});
    });
  }
  // A begun container (a cycle, or one on the current chain) gets its position only.
  if (target == 0 || states_[target] != State::Pending) return;
  draft.marks.push_back({Draft::Kind::Visit, draft.bytes.size(), target});
  draft.deferring = true;
}

}  // namespace quarvel
