// Reading an XML archive.
//
// The archive's text encoding comes from its byte-order mark or, without
// one, from the encoding named in its XML declaration (UTF-8 when it names
// none). Anything that is not UTF-8 is converted to UTF-8 first, so the
// text read holds UTF-8 and the line and column of a fault count in the text
// the user sees.
//
// Reading has three parts. The well-formedness check (xml/XmlCheck.h)
// reads the whole text as XML 1.0; for an archive file it runs on a thread of
// its own, beside the conversion, and an element is parsed in place only once
// the check has taken its bytes. The outline (encode/ArchiveOutline.h)
// finds the "xomTypes" and "xomObjects" elements and each object element.
// Each object element is then parsed by pugixml in place when the encoder
// asks for it: values are read as XML defines them (references resolved,
// line ends normalised to LF, white space in attribute values turned into
// spaces), text that is white space only is dropped, any other text stays
// whole.
#pragma once

#include <pugixml.hpp>

#include "encode/ArchiveOutline.h"
#include "encode/TreeArena.h"
#include "util/Diagnostics.h"
#include "platform/FileBuffer.h"
#include "xml/BackgroundXmlCheck.h"
#include "xml/XmlText.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "util/TextPosition.h"

namespace quarvel {

// How pugixml reads an archive's elements: references, line-end
// normalisation, CDATA, attribute values normalised as XML 1.0 asks (a
// literal tab or line end in a value is a space; the writer escapes the
// ones a value holds). White-space-only text is dropped. Text that is an
// element's first child is kept in the element itself (saves a node per
// value element; xml_text reads it either way).
inline constexpr unsigned kArchiveParseFlags = pugi::parse_cdata | pugi::parse_escapes | pugi::parse_eol |
                                               pugi::parse_wconv_attribute | pugi::parse_embed_pcdata;

// An archive being read: its UTF-8 text, the outline of it, and the trees of
// its "xomTypes" element and of the object element at hand. The trees point
// into the text, which each parse rewrites in place (names and values keep
// their starting offsets; the bytes between do not stay as they were).
class Archive {
 public:
  Archive() = default;
  Archive(const Archive&) = delete;
  Archive& operator=(const Archive&) = delete;

  const ArchiveOutline& Outline() const { return outline; }

  // The "xomTypes" element (parsed at the first call), or an empty node.
  pugi::xml_node Types();
  // The object element `k` of the outline, parsed now. Valid until the next
  // call: only one object's tree is alive at a time.
  pugi::xml_node OpenObject(size_t k);
  // The name of object element `k` and the place of its "<", without parsing it.
  std::string_view ObjectElementName(size_t k) const;
  const char* ObjectPlace(size_t k) const { return text + outline.object_elements[k].begin; }
  // The text of object element `k`'s start tag, untouched until it is opened.
  std::string_view ObjectHead(size_t k) const;
  // The text at offset `offset`.
  const char* At(size_t offset) const { return text + offset; }

  // Throws IoError "<file>:<line>:<column>: <what is wrong>" when the
  // archive is not well-formed XML, after waiting for a check that runs
  // beside. To be called before any other error is reported and before
  // anything is written.
  void RequireWellFormed();

  // What places in messages are made from: the file's name and encoding,
  // the UTF-8 text, and, for an archive read from bytes in memory, those
  // bytes (the caller keeps them while places are asked for).
  FileBuffer mapped;  // the file, when it is read in place
  std::vector<uint8_t> buffer;
  std::string path;
  std::string encoding;
  char* text = nullptr;
  size_t text_size = 0;
  std::span<const uint8_t> source;
  ArchiveOutline outline;
  std::optional<XmlFault> fault;  // found by a check that has ended
  std::unique_ptr<BackgroundXmlCheck> check;

 private:
  pugi::xml_document types_document_;
  bool types_parsed_ = false;
  TreeArena object_arena_;  // before the document: it must outlive it
  pugi::xml_document object_document_;
};

// Places in an archive for messages. A name or value of the document is a
// pointer into the parsed text, so its byte offset costs nothing to keep;
// it becomes "<file>:<line>:<column>" only when a message is made. Lines
// are counted in the file's own text, read again (and converted to UTF-8)
// the first time a place is asked for, since the parsed text is rewritten.
class ArchivePlaces {
 public:
  explicit ArchivePlaces(const Archive& archive) : archive_(archive) {}

  // The offset in the text of a pointer to a name or value of the
  // document; nothing for any other pointer.
  std::optional<size_t> OffsetOf(const char* p) const;
  // The place of the text at `p` (the file alone when `p` is no name or
  // value of the document), and its "<file>:<line>:<column>".
  SourcePlace SourcePlaceOf(const char* p) const;
  std::string Describe(const char* p) const;
  // The place of an element: its "<".
  std::string Describe(pugi::xml_node element) const;
  // The place of an offset into the text, and its "<file>:<line>:<column>".
  SourcePlace SourcePlaceOfOffset(size_t offset) const;
  std::string DescribeOffset(size_t offset) const;

 private:
  const Archive& archive_;
  mutable std::string pristine_;  // the file's text as UTF-8
  mutable std::unique_ptr<LineIndex> lines_;
};

// Reads a copy of `bytes` (the whole file) into `archive`, checking it
// first. `path` names the file in messages. Throws IoError
// "<path>:<line>:<column>: ..." for text that is not well-formed XML, and
// IoError for an encoding that cannot be converted.
void ParseArchive(const std::string& path, const uint8_t* bytes, size_t size, Archive& archive);

// Where the well-formedness check of a loaded archive runs: on a thread
// beside the caller's work, from the same bytes in memory, or in line, before
// the load returns (where every core has work already). A text in another
// encoding is always checked in line, once converted.
enum class ArchiveCheck { OnItsOwnThread, InLine };

// Reads the named file into `archive` (IoError when it cannot be read). A
// check on its own thread reports at archive.RequireWellFormed(): call it
// before any other error and before writing.
void LoadArchiveFile(const std::string& path, Archive& archive, ArchiveCheck check);

}  // namespace quarvel
