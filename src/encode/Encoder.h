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
#include <string_view>
#include <vector>

#include "encode/ArchiveReader.h"
#include "encode/Assembly.h"
#include "encode/ContainerNameIndex.h"
#include "encode/EncodeWarnings.h"
#include "encode/FieldElements.h"
#include "encode/KeyValueList.h"
#include "image/ImageTransfer.h"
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
  class ValueWarnings;
  enum class State : uint8_t { Pending, Begun, Encoded };

  // What is being written, for the wording and the place of a warning or an
  // error: the object, the field, and the element or the attribute value at
  // hand. Each step down the fields makes its own from its caller's, so a
  // message names what was being written when it arose, and nothing is
  // saved or restored. On entering a field, `element` is the element whose
  // fields are written, until the field's own element is found.
  struct Context {
    pugi::xml_node object;
    const Field* field = nullptr;
    // An element, or the value of one of its attributes; made a place in
    // the text only when a message needs it (pugixml's accessors are
    // library calls, too dear for every value).
    pugi::xml_node element;
    const char* value = nullptr;  // an attribute's value; "" for one left out

    Context InField(const Field& f) const { return Context{object, &f, element, nullptr}; }
    Context At(pugi::xml_node e, const char* v = nullptr) const { return Context{object, field, e, v}; }
  };

  // A value text on its way to the container's bytes: one value, the text
  // of a list of `count` values ("Xpack"), or the empty text that stands for
  // an attribute left out (warned about already, so the codec's reports
  // are not wanted).
  struct ValueText {
    enum class Form : uint8_t { One, Packed, LeftOut };
    ValueType type;
    std::string_view text;
    Form form = Form::One;
    uint32_t count = 0;
  };

  void Begin(uint32_t position);
  void Finish(Frame& frame);
  void DraftContainer(uint32_t position, Draft& draft);
  void EncodeFields(const SchemeType& type, const Context& context, Draft& draft);
  // A field's bytes, an error placed in the field's context (or closer).
  void EncodeField(const Field& field, const FieldElements& parent, TKeyValueList& counter, const Context& outer,
                   Draft& draft);
  void EncodeFieldElements(const Field& field, const FieldElements& parent, TKeyValueList& counter,
                           const Context& context, Draft& draft);
  void EncodeValues(const Field& field, const Context& context, Draft& draft);
  void EncodeCollectionItems(const Field& field, const FieldElements& parent, const Context& context, Draft& draft);
  void EncodePacked(const Field& field, const Context& context, Draft& draft);
  void EncodePackedValues(const Field& field, const Context& context, uint32_t count, Draft& draft);
  // The one way a value reaches the container's bytes. Strings never reach
  // the codec: their numbers follow the order of first use, which
  // WriteString keeps across visit marks (see the top of this file).
  void ReserveList(const ValueText& value, ByteBuffer& bytes) const;
  void WriteText(const ValueText& value, const Context& context, Draft& draft);
  void WriteString(std::string_view text, bool stable_text, Draft& draft);
  void WriteReference(std::string_view target_name, const Context& context, Draft& draft);
  void WarnPicture(const InsertNotes& notes, std::string_view text, const ImageFields& image, const Context& context);
  const SchemeType& TypeOf(uint32_t position);
  // The error's place, unless a step further down gave it one.
  void PlaceError(RunError& error, const Context& context) const;
  // Runs `step` and returns what it returns; a RunError it throws is placed
  // in `context` on its way out. Made for each caller and inlined, so a step
  // that throws nothing costs what it did without it.
  template <typename Step>
  decltype(auto) Placed(const Context& context, Step&& step) const;
  // "<Type id=...>, field <Name>": what a warning is about.
  static std::string Subject(const Context& context);
  // A warning about the value being written, at `at` when it is a place of
  // the document and at the context's element or value otherwise.
  template <typename What>
  void WarnValue(WarningKind kind, const char* at, const Context& context, What&& what);
  void WarnNotFields(const FieldElements& elements, const SchemeType* type, const Context& context);
  // The place of the context's value when the text holds it, else of its element.
  const char* Resolve(const Context& context) const;

  TXom& doc_;
  const Scheme& scheme_;
  const EncodeOptions& options_;
  Diagnostics& diagnostics_;
  EncodeWarnings& warnings_;
  Archive& archive_;
  std::vector<uint32_t> elements_;
  std::string joined_;  // the character data of a value element in several pieces
  ByteBuffer second_half_;  // a long list's second half, read on another core (see WritePackedOnTwoCores)
  // "<Type id=...>" of the object element at `position`, without parsing it.
  std::string NameOfObject(uint32_t position) const;
  const char* PlaceOfObject(uint32_t position) const;
  std::vector<State> states_;
  ContainerNameIndex by_name_;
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
