// The object decoder.
//
// How the walk works. A container's fields are walked with an explicit stack
// of walk levels (a field list, the items of a collection, the attributes of
// one element), and each container being decoded has a frame on an explicit
// frame stack, so nothing recurses per reference.
//
// Ids and element order must come out as if every reference were followed at
// once: containers are numbered, and their elements appended, in the order in
// which they are first met. A container that is met is given its id and its
// place in the element order right away (that is all its referrer needs, for
// the "href" text), but its fields are decoded lazily: the referrer goes on
// until it meets the next reference to a container not yet met, and only then
// is suspended while the pending container is decoded (that container's
// subtree could meet further containers first). When the referrer ends with a
// container still pending, that container simply takes over the referrer's
// frame. So a chain of a million first references runs in one frame, and in
// general the frame stack grows only with references that are not the last
// one of their container.
//
// Text. Every frame appends to the one output buffer, so the buffer holds
// the text in the order it was written: a suspended frame's element is split
// around the elements finished meanwhile. Each stretch one frame writes
// without a break is recorded as a part of its element; at the end the parts
// are put into element order (a stable counting sort, skipped when already in
// order) and handed out as pieces, so the text is never copied.
//
// Console lines keep the order of an immediate walk: the "-l" line of a
// container is printed when it is met, and the size line of a container
// whose pending container took over its frame is held back until that
// container's subtree is done (innermost first).
#include "decode/ObjectDecoder.h"

#include "decode/ContainerIds.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <deque>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "image/ImageTransfer.h"
#include "scheme/Scheme.h"
#include "scheme/ValueCodec.h"
#include "util/ByteReader.h"
#include "util/Errors.h"
#include "xml/XmlWriter.h"
#include "xom/Xom.h"
#include "xom/XTypes.h"

namespace quarvel {
namespace {

constexpr int kObjectDepth = 2;  // xomArchive > xomObjects > object element
// Packed lists of numbers and raw bytes from this size on get their text
// only at the save.
constexpr uint64_t kTextAtSave = uint64_t{64} << 10;

bool IsGated(const Field& f) { return f.has_nver || f.has_xver; }

bool HasHref(const Field& f) {
  for (const FieldAttribute& a : f.attributes)
    if (a.is_href) return true;
  return false;
}

std::string Decimal(int64_t v) {
  char digits[24];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, v);
  return std::string(digits, end);
}

// What an image object has said about itself before its pixel data.
struct ImageTexts {
  std::array<std::string, kImageFieldCount> texts;

  // Where the text of field `field` is kept; null for a field of no image fact.
  std::string* Slot(std::string_view field) {
    const std::optional<ImageField> which = ImageFieldNamed(field);
    return which ? &texts[static_cast<size_t>(*which)] : nullptr;
  }
  const std::string& Text(ImageField field) const { return texts[static_cast<size_t>(field)]; }
  static std::optional<int64_t> Integer(const std::string& text) {
    int64_t v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return v;
  }
};

// The decoder keeps pointers to containers and views of their names from
// the moment it meets them until their frames have run. It reaches the
// containers through a span, which can change them but not their number:
// nothing it does can move them.
class Decoder {
 public:
  Decoder(const TXom& doc, std::span<TContainer> containers, const Scheme& scheme, std::string& out,
          const DecodeOptions& options, Diagnostics& diagnostics)
      : doc_(doc),
        containers_(containers),
        scheme_(scheme),
        out_(out),
        options_(options),
        diagnostics_(diagnostics),
        ids_(containers) {}

  void Run(TContainer& root) {
    Met head = DecodeContainerHead(root, "id");
    StartFrame(head, 0);
    while (!frames_.empty()) {
      Frame& frame = frames_.back();
      if (Walk(frame)) {
        FinishFrame();
        continue;
      }
      // Suspended at a reference to a container not met yet: the pending
      // container's subtree comes first.
      EndPart(frame);
      Met pending = frame.pending;
      frame.pending = Met{};
      StartFrame(pending, static_cast<uint32_t>(deferred_.size()));
    }
  }

  int64_t DecodedCount() const { return decoded_count_; }
  std::vector<PackedList> Lists() { return std::move(lists_); }
  const std::map<int64_t, uint64_t>& StayedBase64() const { return extractor_.stayed_base64; }

  // The text of all elements in element order, adjacent stretches of out_
  // joined.
  std::vector<TextPiece> Pieces() {
    bool in_order = true;
    for (size_t i = 1; i < parts_.size() && in_order; ++i) in_order = parts_[i - 1].element <= parts_[i].element;
    if (!in_order) {
      std::vector<uint32_t> start(elements_met_ + 1, 0);
      for (const Part& p : parts_) ++start[p.element + 1];
      for (size_t e = 1; e < start.size(); ++e) start[e] += start[e - 1];
      std::vector<Part> sorted(parts_.size());
      for (const Part& p : parts_) sorted[start[p.element]++] = p;
      parts_.swap(sorted);
    }
    std::vector<TextPiece> pieces;
    for (const Part& p : parts_) {
      if (p.list != TextPiece::kText) {
        pieces.push_back(TextPiece{0, 0, p.list});
        continue;
      }
      TextPiece* last = pieces.empty() ? nullptr : &pieces.back();
      if (last && last->list == TextPiece::kText && last->offset + last->length == p.offset)
        last->length += p.length;
      else
        pieces.push_back(TextPiece{p.offset, p.length});
    }
    return pieces;
  }

 private:
  // A container that has been met: its id is made and its element has its
  // place; its fields are decoded when its frame runs.
  struct Met {
    TContainer* container = nullptr;
    const SchemeType* type = nullptr;
    std::string_view type_name;  // its element's name
    std::string_view prefix;  // for the containers it meets
    uint32_t element = 0;     // position in the element order
  };

  enum class Step : uint8_t { List, Items, Attributes };
  enum class Phase : uint8_t { Start, AfterAttributes, AfterChildren };

  // One level of the walk over a container's fields.
  struct Level {
    Step step;
    Phase phase = Phase::Start;
    bool into_image = false;    // List: the receiving element is an image element
    bool object_level = false;  // List: the receiving element is the object element
    uint32_t next = 0;          // next field, item or attribute
    uint32_t count = 0;         // fields or items
    const Field* const* field_ptrs = nullptr;  // List: the type's field order
    const Field* field_array = nullptr;        // List: sub-fields of a collection item
    const Field* field = nullptr;              // Items, Attributes

    const Field& At(uint32_t i) const { return field_ptrs ? *field_ptrs[i] : field_array[i]; }
  };

  struct Frame {
    Met self;
    ByteReader reader;
    XmlWriter* writer = nullptr;
    size_t part_begin = 0;   // where its current part starts in out_
    uint32_t walk_base = 0;  // its levels are walk_[walk_base..]
    uint32_t deferred_base = 0;
    int32_t image = -1;      // index into images_ for image objects
    uint32_t header_missing = 0;  // bytes of the container header beyond its end
    Met pending;             // met by this frame, not decoded yet
  };

  // A stretch of one element's text in out_, or a packed list whose text is
  // made at the save.
  struct Part {
    uint32_t element;  // position in the element order
    uint32_t list;     // TextPiece::kText, or lists_[list] and no text
    size_t offset;
    size_t length;
  };

  // ---- Meeting a container ------------------------------------------------

  // A container's scheme type and the name of its element; a type the
  // scheme lacks ends the run.
  std::pair<const SchemeType*, std::string_view> FindContainerType(const TContainer& c) const {
    const auto found = ContainerElementType(doc_, scheme_, c);
    if (!found.first) throw RunError(ErrorKind::XomTypeNotInScheme, {found.second});
    return found;
  }

  // The lookups, log line and id of a container met for the first time, with
  // `prefix` the prefix of the container that meets it.
  Met DecodeContainerHead(TContainer& c, std::string_view prefix) {
    const auto [type, type_name] = FindContainerType(c);
    if (options_.log_reading) diagnostics_.Log(std::string(type_name) + " [" + Decimal(c.Index) + "]");

    Met met{&c, type, type_name, prefix, elements_met_++};
    met.prefix = ids_.Name(c, IdRuleOf(*type), prefix);
    return met;
  }

  // ---- Frames ---------------------------------------------------------------

  void StartFrame(const Met& met, uint32_t deferred_base) {
    TContainer& c = *met.container;
    const size_t depth = frames_.size();
    while (writers_.size() <= depth) writers_.emplace_back(out_, XmlWriter::LineEnd::LF, kObjectDepth);

    Frame frame;
    frame.self = met;
    frame.writer = &writers_[depth];
    frame.part_begin = out_.size();
    frame.deferred_base = deferred_base;

    // The container's bytes are [Data, Data + Size); fields start after the
    // 3-byte container header when there is one. A prefixed container may
    // hold fewer than 3 bytes before the next one: its fields still start
    // at 3, where nothing is left to read, so a type without fields decodes
    // (and the size line reports the shortfall) while the first value read
    // of any other type fails as on every short container.
    const size_t size = c.Size > 0 ? static_cast<size_t>(c.Size) : 0;
    const size_t content = c.HasCtnr ? 3 : 0;
    if (size > 0 && !c.Data) throw std::logic_error("container without bytes");
    frame.reader = ByteReader(c.Data, size, std::min(content, size));
    frame.header_missing = static_cast<uint32_t>(content - std::min(content, size));

    XmlWriter& w = *frame.writer;
    w.Open(met.type_name);
    w.Attribute("id", c.XmlId);
    if (options_.export_xid) w.Attribute("Xid", static_cast<int64_t>(c.Index));
    if (!c.HasCtnr) {
      w.Attribute("NoCntr", "true");
    } else if (size > 0 && c.Data[0] != 0) {  // the Zver byte
      w.Attribute("Zver", static_cast<int64_t>(c.Data[0]));
    }

    const bool image = IsImageElement(met.type_name);
    if (image) {
      images_.emplace_back();
      frame.image = static_cast<int32_t>(images_.size() - 1);
    }
    frame.walk_base = static_cast<uint32_t>(walk_.size());
    Level list{Step::List};
    list.field_ptrs = met.type->fields.data();
    list.count = static_cast<uint32_t>(met.type->fields.size());
    list.into_image = image;
    list.object_level = true;
    walk_.push_back(list);
    frames_.push_back(frame);
  }

  void FinishFrame() {
    Frame& frame = frames_.back();
    TContainer& c = *frame.self.container;
    frame.writer->Close();
    ++decoded_count_;

    // Bytes left over (missing ones fail while reading) are reported; the
    // conversion goes on.
    std::string size_line;
    const size_t consumed = frame.reader.Pos() + frame.header_missing;
    if (c.Size < 0 || consumed != static_cast<size_t>(c.Size))
      size_line = ErrorText(ErrorKind::SizeDiffers,
                            {frame.self.type_name, Decimal(static_cast<int64_t>(consumed)), Decimal(c.Size)});
    if (options_.trace) options_.trace->marks.push_back(FieldTrace::Mark{c.Index, frame.reader.Pos(), {}});

    EndPart(frame);
    if (frame.image >= 0) images_.pop_back();

    const Met tail = frame.pending;
    const uint32_t deferred_base = frame.deferred_base;
    frames_.pop_back();
    if (tail.container) {
      // The pending container takes over; this size line waits for its subtree.
      if (!size_line.empty()) deferred_.push_back(std::move(size_line));
      StartFrame(tail, deferred_base);
      return;
    }
    if (!size_line.empty()) diagnostics_.Error(size_line);
    for (size_t i = deferred_.size(); i-- > deferred_base;) diagnostics_.Error(deferred_[i]);
    deferred_.resize(deferred_base);
    if (!frames_.empty()) frames_.back().part_begin = out_.size();  // resumes with a new part
  }

  void EndPart(const Frame& frame) {
    if (out_.size() > frame.part_begin)
      parts_.push_back(Part{frame.self.element, TextPiece::kText, frame.part_begin, out_.size() - frame.part_begin});
  }

  // ---- The walk ---------------------------------------------------------------

  // Runs the frame's walk to its end (true) or until it must wait for its
  // pending container (false).
  bool Walk(Frame& frame) {
    while (walk_.size() > frame.walk_base) {
      Level& level = walk_.back();
      switch (level.step) {
        case Step::List: {
          if (level.next == level.count) {
            walk_.pop_back();
            break;
          }
          const Field& f = level.At(level.next++);
          DecodeField(frame, f, level.into_image, level.object_level);
          break;
        }
        case Step::Items:
          ContinueItems(frame);
          break;
        case Step::Attributes:
          if (!ContinueAttributes(frame)) return false;
          break;
      }
    }
    return true;
  }

  void DecodeField(Frame& frame, const Field& f, bool into_image, bool object_level) {
    if (IsGated(f) && !FieldApplies(f, doc_)) return;
    if (object_level && options_.trace)
      options_.trace->marks.push_back(FieldTrace::Mark{frame.self.container->Index, frame.reader.Pos(), f.name});
    switch (f.kind) {
      case FieldKind::Plain:
      case FieldKind::Single:
        DecodeItems(frame, f, 1, object_level);
        return;
      case FieldKind::Collection:
        DecodeItems(frame, f, CheckedCount(frame, f, ReadVarCount(frame, f)), object_level);
        return;
      case FieldKind::MapCollection:
        DecodeItems(frame, f, CheckedCount(frame, f, ReadCount32(frame, f)), object_level);
        return;
      case FieldKind::PackedCollection:
        DecodePacked(frame, f, ReadVarCount(frame, f), into_image);
        return;
      case FieldKind::KeyCollection:
        DecodePacked(frame, f, ReadCount32(frame, f), into_image);
        return;
      case FieldKind::KeyCollectionUnpacked:
        ReadCount32(frame, f);
        throw RunError(ErrorKind::XpackNotFound, {f.xtype});
      case FieldKind::ClipCollection:
      case FieldKind::ChannelCollection: {
        const int64_t n = CheckedCount(frame, f, ReadCount32(frame, f));
        if (n == 0) return;
        if (f.kind == FieldKind::ClipCollection && f.has_text && f.text_type == ValueType::None)
          throw RunError(ErrorKind::ClipItemMissing, {f.name, f.node.child_value()});
        PushItems(f, n);
        return;
      }
    }
  }

  // `n` elements of `f` in the text or attribute form. Only items that can
  // meet a container need walk levels; the rest are written straight away.
  void DecodeItems(Frame& frame, const Field& f, int64_t n, bool object_level) {
    if (n <= 0) return;
    if (f.has_text) {
      if (f.text_type == ValueType::None) return;  // no element, no bytes
      for (int64_t i = 0; i < n; ++i) WriteTextElement(frame, f, object_level);
      return;
    }
    if (HasHref(f)) {
      PushItems(f, n);
      return;
    }
    XmlWriter& w = *frame.writer;
    for (int64_t i = 0; i < n; ++i) {
      w.Open(f.name, true);
      for (const FieldAttribute& a : f.attributes) WriteValueAttribute(frame, a);
      w.Close();
    }
  }

  void PushItems(const Field& f, int64_t n) {
    Level items{Step::Items};
    items.field = &f;
    items.count = static_cast<uint32_t>(n);
    walk_.push_back(items);
  }

  void PushChildren(const Field& f) {
    Level list{Step::List};
    list.field_array = f.children.data();
    list.count = static_cast<uint32_t>(f.children.size());
    list.into_image = IsImageElement(f.name);
    walk_.push_back(list);
  }

  void ContinueItems(Frame& frame) {
    Level& level = walk_.back();
    const Field& f = *level.field;
    XmlWriter& w = *frame.writer;
    switch (level.phase) {
      case Phase::Start:
        break;
      case Phase::AfterAttributes:
        if (f.kind == FieldKind::ClipCollection) {
          level.phase = Phase::AfterChildren;
          PushChildren(f);
          return;
        }
        [[fallthrough]];
      case Phase::AfterChildren:
        w.Close();
        ++level.next;
        level.phase = Phase::Start;
        break;
    }
    if (level.next == level.count) {
      walk_.pop_back();
      return;
    }
    if (f.kind == FieldKind::ChannelCollection) {
      w.Open(f.name);
      level.phase = Phase::AfterChildren;
      PushChildren(f);
      return;
    }
    if (f.has_text) {  // a clip item in the text form: the sub-fields follow its text
      OpenTextElement(frame, f, false);
      level.phase = Phase::AfterChildren;
      PushChildren(f);
      return;
    }
    w.Open(f.name, true);
    level.phase = Phase::AfterAttributes;
    Level attributes{Step::Attributes};
    attributes.field = &f;
    walk_.push_back(attributes);
  }

  bool ContinueAttributes(Frame& frame) {
    Level& level = walk_.back();
    const std::vector<FieldAttribute>& attributes = level.field->attributes;
    for (; level.next < attributes.size(); ++level.next) {
      const FieldAttribute& a = attributes[level.next];
      if (!a.is_href) {
        WriteValueAttribute(frame, a);
      } else if (!DecodeReference(frame, *level.field)) {
        return false;
      }
    }
    walk_.pop_back();
    return true;
  }

  // An "href": the referenced container's id, making it when the container is
  // met for the first time. Returns false, with nothing read, when the frame
  // must first decode the container it met before.
  bool DecodeReference(Frame& frame, const Field& f) {
    const size_t at = frame.reader.Pos();
    uint32_t k = 0;
    try {
      k = frame.reader.VarInt();
    } catch (const ReadError&) {
      throw RunError(ErrorKind::HrefOutOfContainer, {f.name, ContainerContext(frame)});
    }
    if (k == 0) return true;
    TContainer* target = k < containers_.size() ? &containers_[k] : nullptr;
    if (!target)
      throw RunError(ErrorKind::ReferenceNotLoaded, {Decimal(k), f.name, ContainerContext(frame)});
    if (!ids_.Named(k)) {
      if (frame.pending.container) {
        frame.reader.Seek(at);
        return false;
      }
      frame.pending = DecodeContainerHead(*target, frame.self.prefix);
    }
    frame.writer->Attribute("href", target->XmlId);
    return true;
  }

  // ---- Values -------------------------------------------------------------------

  ValueReadContext Context(const Frame& frame) const {
    return ValueReadContext{doc_, *frame.self.container, frame.self.type_name, options_.full_precision_floats};
  }

  void WriteValueAttribute(Frame& frame, const FieldAttribute& a) {
    value_.clear();
    ReadValue(a.type, frame.reader, value_, Context(frame));
    frame.writer->Attribute(a.name, value_);
  }

  // Opens `f`'s element and gives it its value as text. Texts of an "XImage"
  // object's own fields are kept for the image hand-off.
  void OpenTextElement(Frame& frame, const Field& f, bool object_level) {
    XmlWriter& w = *frame.writer;
    w.Open(f.name);
    std::string* kept = object_level && frame.image >= 0 ? images_[static_cast<size_t>(frame.image)].Slot(f.name)
                                                         : nullptr;
    if (f.text_type == ValueType::XString || kept) {
      value_.clear();
      ReadValue(f.text_type, frame.reader, value_, Context(frame));
      w.Text(value_);
      if (kept) kept->assign(value_);
      return;
    }
    // Numbers, GUIDs and booleans need no escaping: written in place.
    w.EndStartTag(XmlWriter::Content::Text);
    ReadValue(f.text_type, frame.reader, out_, Context(frame));
  }

  void WriteTextElement(Frame& frame, const Field& f, bool object_level) {
    OpenTextElement(frame, f, object_level);
    frame.writer->Close();
  }

  // One element holding `n` values as one text, with "Xpack" = n.
  void DecodePacked(Frame& frame, const Field& f, int64_t n, bool into_image) {
    const ValueType type = f.text_type;
    if (type == ValueType::None) return;
    if (n > 0) CheckBytes(frame, f, static_cast<uint64_t>(n), TraitsOf(type).packed_width);
    XmlWriter& w = *frame.writer;
    w.Open(f.name);
    w.Attribute("Xpack", n);
    const ValueReadContext ctx = Context(frame);
    // Numbers and Base64 text hold no character that needs escaping, so they
    // go straight into the archive text. Image data do too unless they
    // become a file, whose path is text like any other.
    const bool plain_text = (type != ValueType::XString && type != ValueType::XBase64Byte) ||
                            (type == ValueType::XBase64Byte && !(into_image && options_.images.extract_images));
    if (plain_text) {
      w.EndStartTag(XmlWriter::Content::Text);
      const uint64_t list_bytes =
          uint64_t{TraitsOf(type).packed_width} * static_cast<uint64_t>(std::max<int64_t>(n, 0));
      if (list_bytes >= kTextAtSave && PackedList::Slices(type)) {
        // The text would hold these values a second time, several times
        // larger; the save makes it from the bytes instead, a slice at a
        // time. (The count was checked against the bytes left.)
        lists_.push_back(PackedList{type, frame.reader.Bytes(list_bytes), options_.full_precision_floats});
        EndPart(frame);
        parts_.push_back(Part{frame.self.element, static_cast<uint32_t>(lists_.size() - 1), 0, 0});
        frame.part_begin = out_.size();
      } else if (n > 0) {
        AppendPackedText(type, static_cast<uint32_t>(n), frame.reader, out_, ctx);
      }
      w.Close();
      return;
    }
    value_.clear();
    if (n > 0) {
      if (type == ValueType::XBase64Byte && into_image) {
        ImageExtractHook hook = [&](std::span<const uint8_t> bytes) {
          return ExtractImage(options_.images, extractor_, ImageFieldsOf(frame), bytes);
        };
        AppendPackedText(type, static_cast<uint32_t>(n), frame.reader, value_, ctx, &hook);
      } else {
        AppendPackedText(type, static_cast<uint32_t>(n), frame.reader, value_, ctx);
      }
    }
    w.Text(value_);
    w.Close();
  }

  ImageFields ImageFieldsOf(const Frame& frame) const {
    ImageFields fields;
    fields.id = frame.self.container->XmlId;
    if (frame.image < 0) return fields;
    const ImageTexts& t = images_[static_cast<size_t>(frame.image)];
    fields.name = t.Text(ImageField::Name);
    fields.width = ImageTexts::Integer(t.Text(ImageField::Width));
    fields.height = ImageTexts::Integer(t.Text(ImageField::Height));
    fields.mip_levels = ImageTexts::Integer(t.Text(ImageField::MipLevels));
    fields.format = ImageTexts::Integer(t.Text(ImageField::Format));
    return fields;
  }

  // ---- Counts -------------------------------------------------------------------

  static std::string ContainerContext(const Frame& frame) {
    return ContainerPlace(frame.self.container->Index, frame.self.type_name);
  }

  int64_t ReadVarCount(Frame& frame, const Field& f) {
    try {
      return frame.reader.VarInt();
    } catch (const ReadError&) {
      throw RunError(ErrorKind::CountOutOfContainer, {f.name, ContainerContext(frame)});
    }
  }

  // 32-bit counts are signed; 0 or less means no items.
  int64_t ReadCount32(Frame& frame, const Field& f) {
    if (!frame.reader.Has(4)) throw RunError(ErrorKind::CountOutOfContainer, {f.name, ContainerContext(frame)});
    return frame.reader.I32();
  }

  // The count of a collection of items, checked against the bytes left before
  // anything is looped over: every item needs at least MinItemBytes.
  int64_t CheckedCount(Frame& frame, const Field& f, int64_t n) {
    if (n <= 0) return 0;
    if (f.has_text && f.text_type == ValueType::None && f.kind != FieldKind::ClipCollection &&
        f.kind != FieldKind::ChannelCollection)
      return n;  // items that produce nothing and read nothing
    CheckBytes(frame, f, static_cast<uint64_t>(n), MinItemBytes(f));
    return n;
  }

  // Items that read no bytes at all (a scheme whose item is all gated fields,
  // say) are still limited to one per remaining byte, so a damaged count
  // cannot make a file of a few bytes write billions of elements.
  void CheckBytes(const Frame& frame, const Field& f, uint64_t n, uint32_t bytes_per_item) {
    const uint64_t need = n * (bytes_per_item ? bytes_per_item : 1);
    if (need <= frame.reader.Remaining()) return;
    throw RunError(ErrorKind::CountPastEnd, {Decimal(static_cast<int64_t>(n)), f.name, ContainerContext(frame)});
  }

  uint32_t MinItemBytes(const Field& f) {
    auto it = min_item_bytes_.find(&f);
    if (it != min_item_bytes_.end()) return it->second;
    uint64_t bytes = 0;
    if (f.kind != FieldKind::ChannelCollection) {
      if (f.has_text) {
        bytes += TraitsOf(f.text_type).min_bytes;
      } else {
        for (const FieldAttribute& a : f.attributes) bytes += a.is_href ? 1 : TraitsOf(a.type).min_bytes;
      }
    }
    if (f.kind == FieldKind::ClipCollection || f.kind == FieldKind::ChannelCollection)
      for (const Field& child : f.children) bytes += MinFieldBytes(child);
    const uint32_t result = bytes > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(bytes);
    min_item_bytes_.emplace(&f, result);
    return result;
  }

  // The fewest bytes one field occupies; a field that may not apply, none.
  uint32_t MinFieldBytes(const Field& f) {
    if (IsGated(f)) return 0;
    switch (f.kind) {
      case FieldKind::Plain:
      case FieldKind::Single: return MinItemBytes(f);
      case FieldKind::Collection:
      case FieldKind::PackedCollection: return 1;
      default: return 4;
    }
  }

  // ---- State --------------------------------------------------------------------

  const TXom& doc_;
  std::span<TContainer> containers_;  // by slot; the placeholder in slot 0
  const Scheme& scheme_;
  std::string& out_;
  const DecodeOptions& options_;
  Diagnostics& diagnostics_;
  int64_t decoded_count_ = 0;

  ContainerIds ids_;  // which containers have been met, and their ids

  std::vector<Frame> frames_;
  std::vector<Level> walk_;
  std::deque<XmlWriter> writers_;  // one per frame depth, reused
  uint32_t elements_met_ = 0;      // containers met so far: the element order
  std::vector<Part> parts_;        // in the order written
  std::vector<PackedList> lists_;  // the lists whose text is made at the save
  std::vector<std::string> deferred_;  // size lines held back, innermost last
  std::vector<ImageTexts> images_;     // per "XImage" frame
  ImageExtractor extractor_;
  std::unordered_map<const Field*, uint32_t> min_item_bytes_;
  std::string value_;  // one value's text, reused
};

}  // namespace

std::pair<const SchemeType*, std::string_view> ContainerElementType(const TXom& doc, const Scheme& scheme,
                                                                    const TContainer& c) {
  if (c.XType == XNone && c.TypeIndex >= 0 && static_cast<size_t>(c.TypeIndex) < doc.Handle.Types.size()) {
    const std::string own_name = scheme.ResolveTypeName(doc.Handle.Types[static_cast<size_t>(c.TypeIndex)].Name());
    const SchemeType* type = scheme.FindSchemeType(own_name);
    if (type && type->node.attribute("guid")) return {type, type->name};
  }
  const std::string_view name = XomTypeNames[c.XType];
  return {scheme.FindSchemeType(name), name};
}

DecodedObjects DecodeObjects(TXom& doc, const Scheme& scheme, TContainer& root, std::string& out,
                             const DecodeOptions& options, Diagnostics& diagnostics) {
  Decoder decoder(doc, doc.Containers(), scheme, out, options, diagnostics);
  decoder.Run(root);
  return DecodedObjects{decoder.Pieces(), decoder.Lists(), decoder.DecodedCount(), decoder.StayedBase64()};
}

}  // namespace quarvel
