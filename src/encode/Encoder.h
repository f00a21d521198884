// The object encoder: object elements of an archive become container bytes.
//
// The scheme drives it. For each field of the object's type, in the order
// containers hold them, the encoder finds the matching element or attribute
// in the archive by name and writes its value through the value codec; so
// the order of the elements inside an object does not matter, except among
// elements of the same name.
//
// Encoding is depth-first from the root: a reference ("href") is written as
// the target's position in the sorted container list, and the target is
// encoded right there, before the rest of the referring container. This
// order decides the string numbering (strings are numbered in order of first
// use) and the order of the "-l" log lines.
//
// No recursion along references: a chain of a million references must not
// exhaust the stack. Each container is first drafted in one pass over its
// fields; a reference to a container not yet begun becomes a visit mark in
// the draft, and from the first such mark on, strings are kept as marks too
// (their numbers depend on what the visit adds to the string table first),
// as is an error met later in the draft. An explicit stack then walks the
// drafts in order: it numbers the marked strings, begins (drafts) each
// visited container, and raises a marked error when it gets there. The bytes,
// the string numbering, the log lines and the first error reported are those
// of encoding each reference at once.
#pragma once

#include <pugixml.hpp>

#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "encode/ArchiveReader.h"
#include "encode/Assembly.h"
#include "encode/EncodeWarnings.h"
#include "encode/KeyValueList.h"
#include "scheme/Scheme.h"
#include "xom/Xom.h"

namespace quarvel {

class ObjectEncoder {
 public:
  // `elements[k]` is the index in the archive's outline of the object
  // element paired with container k of `doc` (element 0, for the
  // placeholder, is not used). Each is parsed when its container is begun.
  // The containers' Name, HasCtnr, Zver and TypeIndex are set; their bytes
  // are not.
  ObjectEncoder(TXom& doc, const Scheme& scheme, Archive& archive, std::vector<uint32_t> elements,
                const EncodeOptions& options, Diagnostics& diagnostics, EncodeWarnings& warnings);
  ~ObjectEncoder();

  // Encodes container `position` and every container it reaches, unless its
  // encoding has begun already. Throws RunError with the run's error line.
  void EncodeContainer(uint32_t position);

  // Position of the first container (from 1 upward) whose Name is `name`; 0 when none.
  uint32_t FindByName(std::string_view name) const;

  // A warning for every object that no reference reached: its container
  // keeps no data. Called after the walk from the root.
  void WarnUnreached();

 private:
  struct Draft;
  struct Frame;
  class FieldElements;
  class ValueWarnings;
  enum class State : uint8_t { Pending, Begun, Encoded };

  void Begin(uint32_t position);
  void Finish(Frame& frame);
  void DraftContainer(uint32_t position, Draft& draft);
  void EncodeFields(const SchemeType& type, pugi::xml_node object, Draft& draft);
  void EncodeField(const Field& field, const FieldElements& parent, TKeyValueList& counter, Draft& draft);
  void EncodeValues(const Field& field, pugi::xml_node element, Draft& draft);
  void EncodeCollectionItems(const Field& field, const FieldElements& parent, Draft& draft);
  void EncodePacked(const Field& field, pugi::xml_node element, uint32_t count, Draft& draft);
  void WritePackedText(ValueType type, pugi::xml_node element, std::string_view text, uint32_t count, Draft& draft);
  void WriteValue(ValueType type, std::string_view text, Draft& draft);
  void WriteString(std::string_view text, bool stable_text, Draft& draft);
  void WriteReference(std::string_view target_name, Draft& draft);
  const SchemeType& TypeOf(uint32_t position);
  // A warning about the value being written, at `at` when it is a place of
  // the document and at the current element otherwise.
  template <typename What>
  void WarnValue(WarningKind kind, const char* at, What&& what);
  void WarnNotFields(const FieldElements& elements, pugi::xml_node parent, const SchemeType* type);

  // Containers by Name, the first position winning: open addressing over
  // the positions, each slot with a hash fragment to skip most compares.
  class NameIndex {
   public:
    explicit NameIndex(const std::vector<TContainer>& containers);
    uint32_t Find(std::string_view name) const;

    // Positions whose Name an earlier position holds too, each with that one.
    std::vector<std::pair<uint32_t, uint32_t>> duplicates;

   private:
    const std::vector<TContainer>& containers_;
    std::vector<uint64_t> slots_;  // hash fragment << 32 | position; 0 when free
    size_t mask_ = 0;
  };

  TXom& doc_;
  const Scheme& scheme_;
  const EncodeOptions& options_;
  Diagnostics& diagnostics_;
  EncodeWarnings& warnings_;
  std::unique_ptr<ValueWarnings> value_warnings_;
  // What is being written, for warnings and the place of an error: the
  // object, the field and the element or attribute at hand.
  pugi::xml_node object_;
  const Field* field_ = nullptr;
  // An element, or the value of one of its attributes; made a place in the
  // text only when a message needs it (pugixml's accessors are library
  // calls, too dear for every value).
  struct ValuePlace {
    pugi::xml_node element;
    const char* value = nullptr;  // an attribute's value; "" for one left out
  };
  ValuePlace at_;
  const char* Resolve(const ValuePlace& place) const;
  pugi::xml_node fields_at_;  // the element whose fields are being written
  Archive& archive_;
  std::vector<uint32_t> elements_;
  std::string joined_;  // the character data of a value element in several pieces
  // "<Type id=...>" of the object element at `position`, without parsing it.
  std::string NameOfObject(uint32_t position) const;
  const char* PlaceOfObject(uint32_t position) const;
  std::vector<State> states_;
  NameIndex by_name_;
  // The frames of the walk, kept for reuse: frames_[0 .. depth_) are begun.
  std::vector<Frame> frames_;
  size_t depth_ = 0;
  // Container bytes up to this size are copied out of a frame's buffer, which
  // keeps its capacity; larger ones are handed over whole.
  static constexpr size_t kKeepDraftBytes = 64 * 1024;
  // The scheme type last found for each type-table entry, with the element
  // name it was found for (names agreeing in 31 characters share an entry).
  std::vector<std::pair<std::string_view, const SchemeType*>> type_cache_;
};

}  // namespace quarvel
