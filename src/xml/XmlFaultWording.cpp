// The wording of the well-formedness check's faults: libxml2 names a fault
// by an error code, often one code for several mistakes, and stands
// somewhere after it; the table below turns code and situation into plain
// words and points at the mistake itself.
#include "xml/XmlFaultWording.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "util/AsciiText.h"
#include "util/Utf8.h"
#include "xml/XmlMarkup.h"

namespace quarvel {
namespace {

std::string_view AKindName(XmlDocumentKind kind) {
  return kind == XmlDocumentKind::Archive ? "an archive" : "a scheme file";
}

// ---- Characters ---------------------------------------------------------------

// XML 1.0's Char production.
bool IsXmlChar(uint32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

std::string CodePointName(uint32_t code) {
  char name[16];
  std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(code));
  return name;
}

// A byte that can be part of a name (ASCII name characters; every byte of a
// multi-byte character counts, which is enough for finding a name's start).
bool IsNameByte(unsigned char c) {
  return c >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == ':' || c == '-' || c == '.';
}

// ---- Entities -------------------------------------------------------------------

// HTML entities that turn up in hand-edited text: for these the message can
// say which character reference to write instead.
struct NamedCharacter {
  std::string_view name;
  uint32_t code;
};
constexpr NamedCharacter kHtmlEntities[] = {
    {"bull", 8226}, {"cent", 162},   {"copy", 169},   {"deg", 176},    {"euro", 8364},  {"hellip", 8230},
    {"iexcl", 161}, {"iquest", 191}, {"laquo", 171},  {"ldquo", 8220}, {"lsquo", 8216}, {"mdash", 8212},
    {"micro", 181}, {"middot", 183}, {"nbsp", 160},   {"ndash", 8211}, {"para", 182},   {"plusmn", 177},
    {"pound", 163}, {"raquo", 187},  {"rdquo", 8221}, {"reg", 174},    {"rsquo", 8217}, {"sect", 167},
    {"shy", 173},   {"times", 215},  {"trade", 8482}, {"yen", 165},
};
static_assert(std::ranges::is_sorted(kHtmlEntities, {}, &NamedCharacter::name), "binary search needs the names sorted");

std::optional<uint32_t> HtmlEntityCode(std::string_view name) {
  const auto* it = std::ranges::lower_bound(kHtmlEntities, name, {}, &NamedCharacter::name);
  if (it == std::end(kHtmlEntities) || it->name != name) return std::nullopt;
  return it->code;
}

// ---- Where libxml2 stands ----------------------------------------------------------

// The '&' of an entity reference whose name (possibly empty) ends at the
// cursor, when there is one.
const unsigned char* AmpersandBefore(const ParserWindow& at) {
  if (!at.base) return nullptr;
  const unsigned char* p = at.cur;
  while (p > at.base && IsNameByte(p[-1])) --p;
  return p > at.base && p[-1] == '&' ? p - 1 : nullptr;
}

// A character reference "&#...;" that ends at the cursor, as written and with
// its value (clamped, as libxml2 clamps it, to 0x110000).
struct CharacterReference {
  const unsigned char* start;
  std::string_view text;
  uint32_t value;
};
std::optional<CharacterReference> CharacterReferenceBefore(const ParserWindow& at) {
  if (!at.base || at.cur - at.base < 4 || at.cur[-1] != ';') return std::nullopt;
  const unsigned char* p = at.cur - 1;
  while (p > at.base && std::isxdigit(p[-1])) --p;
  const bool hex = p > at.base && p[-1] == 'x';
  const unsigned char* digits = p;
  if (hex) --p;
  if (p - at.base < 2 || p[-1] != '#' || p[-2] != '&') return std::nullopt;
  uint32_t value = 0;
  for (const unsigned char* d = digits; d < at.cur - 1; ++d) {
    const uint32_t digit = static_cast<uint32_t>(HexDigitValue(static_cast<char>(*d)));
    if (!hex && digit > 9) return std::nullopt;
    value = std::min<uint32_t>(value * (hex ? 16 : 10) + digit, 0x110000);
  }
  return CharacterReference{p - 2, at.TextBetween(p - 2, at.cur), value};
}

// The duplicated attribute's name, when the cursor stands just after its
// quoted value: back over the value, the '=' and the blanks around it.
const unsigned char* AttributeNameBefore(const ParserWindow& at, std::string_view name) {
  if (!at.base || at.cur - at.base < 2) return nullptr;
  const unsigned char quote = at.cur[-1];
  if (quote != '"' && quote != '\'') return nullptr;
  const unsigned char* p = at.cur - 2;
  while (p > at.base && *p != quote) --p;
  if (*p != quote) return nullptr;
  while (p > at.base && IsXmlSpace(p[-1])) --p;
  if (p == at.base || p[-1] != '=') return nullptr;
  --p;
  while (p > at.base && IsXmlSpace(p[-1])) --p;
  if (static_cast<size_t>(p - at.base) < name.size()) return nullptr;
  p -= name.size();
  return at.TextBetween(p, p + name.size()) == name ? p : nullptr;
}

// ---- Fault wordings ------------------------------------------------------------------

// Where a fault points.
enum class Place {
  Cursor,         // where libxml2 stands
  Ampersand,      // the '&' of a broken entity reference before the cursor
  CharacterRef,   // the '&' of the character reference before the cursor
  DuplicateName,  // the name of the attribute whose value ends at the cursor
  EndTag,         // the "</" of the end tag before the cursor
  Instruction,    // the "<?" of the processing instruction before the cursor
  CdataEnd,       // the next "]]>" (libxml2 reports it from the start of the text)
  DoubleHyphen,   // the "--" at or just before the cursor
  NextNonBlank,   // the first non-blank byte from the cursor on
  Notation,       // the "<!NOTATION" of the declaration before the cursor
};

// What the text at the fault is, where one code stands for several mistakes.
enum class Situation {
  Any,
  AfterAmpersand,  // an entity reference without a name, or without ';'
  AfterLessThan,   // a '<' that starts no tag
  CharacterRef,    // a character reference to a non-character
  InvalidUtf8,     // bytes at the cursor that are not UTF-8
  DisallowedChar,  // a UTF-8 character at the cursor that XML does not allow
  AtEnd,           // the text has ended
  XmlDeclaration,  // a processing instruction named "xml"
};

// A wording holds {name} and {other} (libxml2's two strings for the fault),
// {open} (the line of the innermost open element's start tag), {kind}
// ("archive" or "scheme file") and {a kind} (with its article), {char} (the
// character at the cursor), {ref} (the character reference as written) and
// {target} (the processing instruction's name).
struct Wording {
  int code;
  Situation situation;
  Place place;
  std::string_view text;
};

constexpr std::string_view kDoctype = "the DOCTYPE declaration is not written correctly here";

// Every message the check gives, found by libxml2's error code; the first
// entry whose situation holds is taken.
constexpr Wording kWordings[] = {
    {XML_ERR_ATTRIBUTE_REDEFINED, Situation::Any, Place::DuplicateName, "the attribute {name} is written twice"},
    {XML_ERR_DOCUMENT_END, Situation::Any, Place::NextNonBlank, "text after the end of the {kind}"},
    {XML_ERR_EXTRA_CONTENT, Situation::Any, Place::NextNonBlank, "text after the end of the {kind}"},
    {XML_ERR_DOCUMENT_EMPTY, Situation::AtEnd, Place::Cursor, "the {kind} is empty: it has no root element"},
    {XML_ERR_DOCUMENT_EMPTY, Situation::Any, Place::Cursor, "the root element's start tag is expected here"},
    {XML_ERR_TAG_NAME_MISMATCH, Situation::Any, Place::EndTag,
     "the end tag </{other}> does not match the start tag <{name}> of line {open}"},
    {XML_ERR_TAG_NOT_FINISHED, Situation::Any, Place::Cursor,
     "the {kind} ends before the element <{name}> of line {open} is closed"},
    {XML_ERR_NOT_WELL_BALANCED, Situation::Any, Place::Cursor, "the {kind} ends too early"},
    {XML_ERR_LTSLASH_REQUIRED, Situation::Any, Place::Cursor, "an end tag </...> is expected here"},
    {XML_ERR_GT_REQUIRED, Situation::Any, Place::Cursor, "the tag is not closed with > here"},
    {XML_ERR_LT_IN_ATTRIBUTE, Situation::Any, Place::Cursor, "a < in an attribute value; write &lt;"},
    {XML_ERR_ATTRIBUTE_NOT_STARTED, Situation::Any, Place::Cursor, "an attribute value must be in quotes (\" or ')"},
    {XML_ERR_ATTRIBUTE_NOT_FINISHED, Situation::Any, Place::Cursor,
     "the attribute value is not closed with its quote"},
    {XML_ERR_ATTRIBUTE_WITHOUT_VALUE, Situation::Any, Place::Cursor,
     "the attribute {name} has no value; write {name}=\"...\""},
    {XML_ERR_EQUAL_REQUIRED, Situation::Any, Place::Cursor, "an = is missing here"},
    {XML_ERR_SPACE_REQUIRED, Situation::Any, Place::Cursor, "a blank (space, tab or line end) is missing here"},
    {XML_ERR_NAME_REQUIRED, Situation::AfterAmpersand, Place::Ampersand,
     "a & that starts no entity or character reference; write &amp;"},
    {XML_ERR_ENTITYREF_SEMICOL_MISSING, Situation::AfterAmpersand, Place::Ampersand,
     "a & that starts no entity or character reference; write &amp;"},
    {XML_ERR_NAME_REQUIRED, Situation::AfterLessThan, Place::Cursor,
     "a < must be followed by a tag name, which starts with a letter, _ or :; write &lt; for a < in text"},
    {XML_ERR_NAME_REQUIRED, Situation::Any, Place::Cursor,
     "a name is expected here; a name starts with a letter, _ or :"},
    {XML_ERR_NAME_TOO_LONG, Situation::Any, Place::Cursor, "a name that is too long"},
    {XML_ERR_MISPLACED_CDATA_END, Situation::Any, Place::CdataEnd, "]]> in text; write ]]&gt;"},
    {XML_ERR_INVALID_CHAR, Situation::CharacterRef, Place::CharacterRef,
     "the character reference {ref} names no XML character"},
    {XML_ERR_INVALID_CHAR, Situation::InvalidUtf8, Place::Cursor,
     "bytes that are not valid UTF-8; was the file saved in another encoding?"},
    {XML_ERR_INVALID_CHAR, Situation::DisallowedChar, Place::Cursor, "the character {char} is not allowed in XML"},
    {XML_ERR_INVALID_DEC_CHARREF, Situation::Any, Place::Cursor,
     "a decimal character reference &#...; may hold digits 0 to 9 alone"},
    {XML_ERR_INVALID_HEX_CHARREF, Situation::Any, Place::Cursor,
     "a hexadecimal character reference &#x...; may hold digits 0 to 9 and letters a to f alone"},
    {XML_ERR_INVALID_CHARREF, Situation::Any, Place::Cursor, "a character reference that is not written correctly"},
    {XML_ERR_RESERVED_XML_NAME, Situation::XmlDeclaration, Place::Instruction,
     "an XML declaration <?xml ...?> may stand only at the very start of the {kind}"},
    {XML_ERR_RESERVED_XML_NAME, Situation::Any, Place::Instruction,
     "the processing instruction name {target} is reserved: xml, in any case, names the XML declaration alone"},
    {XML_ERR_XMLDECL_NOT_STARTED, Situation::Any, Place::Cursor, "the XML declaration is not written correctly"},
    {XML_ERR_XMLDECL_NOT_FINISHED, Situation::Any, Place::Cursor, "the XML declaration is not closed with ?>"},
    {XML_ERR_UNKNOWN_VERSION, Situation::Any, Place::Cursor,
     "the XML declaration names version {name}; write version=\"1.0\""},
    {XML_ERR_VERSION_MISSING, Situation::Any, Place::Cursor, "the XML declaration lacks its version=\"1.0\""},
    {XML_ERR_ENCODING_NAME, Situation::Any, Place::Cursor, "the encoding name in the XML declaration is not a name"},
    {XML_ERR_STANDALONE_VALUE, Situation::Any, Place::Cursor, "standalone may only be \"yes\" or \"no\""},
    {XML_ERR_STRING_NOT_STARTED, Situation::Any, Place::Cursor, "a value in quotes (\" or ') is expected here"},
    {XML_ERR_STRING_NOT_CLOSED, Situation::Any, Place::Cursor, "the value is not closed with its quote"},
    {XML_ERR_HYPHEN_IN_COMMENT, Situation::Any, Place::DoubleHyphen, "-- inside a comment"},
    {XML_ERR_COMMENT_NOT_FINISHED, Situation::Any, Place::Cursor, "the comment is not closed with -->"},
    {XML_ERR_PI_NOT_STARTED, Situation::Any, Place::Cursor, "the processing instruction is not written correctly"},
    {XML_ERR_PI_NOT_FINISHED, Situation::Any, Place::Cursor, "the processing instruction is not closed with ?>"},
    {XML_ERR_CDATA_NOT_FINISHED, Situation::Any, Place::Cursor, "the CDATA section is not closed with ]]>"},
    {XML_ERR_DOCTYPE_NOT_FINISHED, Situation::Any, Place::Cursor, kDoctype},
    {XML_ERR_EXT_SUBSET_NOT_FINISHED, Situation::Any, Place::Cursor, kDoctype},
    {XML_ERR_ENTITY_NOT_STARTED, Situation::Any, Place::Cursor, kDoctype},
    {XML_ERR_ENTITY_NOT_FINISHED, Situation::Any, Place::Cursor, kDoctype},
    {XML_ERR_ATTLIST_NOT_STARTED, Situation::Any, Place::Cursor, kDoctype},
    {XML_ERR_ATTLIST_NOT_FINISHED, Situation::Any, Place::Cursor, kDoctype},
    {XML_ERR_ELEMCONTENT_NOT_STARTED, Situation::Any, Place::Cursor, kDoctype},
    {XML_ERR_ELEMCONTENT_NOT_FINISHED, Situation::Any, Place::Cursor, kDoctype},
    {XML_ERR_MIXED_NOT_STARTED, Situation::Any, Place::Cursor, kDoctype},
    {XML_ERR_MIXED_NOT_FINISHED, Situation::Any, Place::Cursor, kDoctype},
    {XML_ERR_NOTATION_NOT_STARTED, Situation::Any, Place::Cursor, kDoctype},
    {XML_ERR_NOTATION_NOT_FINISHED, Situation::Any, Place::Cursor, kDoctype},
    {XML_ERR_NOTATION_PROCESSING, Situation::Any, Place::Notation,
     "the notation {name} has no identifier; write <!NOTATION {name} SYSTEM \"...\">"},
    {XML_ERR_LITERAL_NOT_STARTED, Situation::Any, Place::Cursor, kDoctype},
    {XML_ERR_LITERAL_NOT_FINISHED, Situation::Any, Place::Cursor, kDoctype},
    {XML_ERR_CONDSEC_NOT_STARTED, Situation::Any, Place::Cursor, kDoctype},
    {XML_ERR_CONDSEC_NOT_FINISHED, Situation::Any, Place::Cursor, kDoctype},
    {XML_ERR_CONDSEC_INVALID, Situation::Any, Place::Cursor, kDoctype},
    {XML_ERR_CONDSEC_INVALID_KEYWORD, Situation::Any, Place::Cursor, kDoctype},
    {XML_ERR_PUBID_REQUIRED, Situation::Any, Place::Cursor, kDoctype},
    {XML_ERR_URI_REQUIRED, Situation::Any, Place::Cursor, kDoctype},
    {XML_ERR_URI_FRAGMENT, Situation::Any, Place::Cursor, kDoctype},
    {XML_ERR_VALUE_REQUIRED, Situation::Any, Place::Cursor, kDoctype},
    {XML_ERR_PCDATA_REQUIRED, Situation::Any, Place::Cursor, kDoctype},
    {XML_ERR_SEPARATOR_REQUIRED, Situation::Any, Place::Cursor, kDoctype},
    {XML_ERR_NMTOKEN_REQUIRED, Situation::Any, Place::Cursor, kDoctype},
    {XML_ERR_ENTITY_CHAR_ERROR, Situation::Any, Place::Cursor, kDoctype},
    {XML_ERR_UNDECLARED_ENTITY, Situation::Any, Place::Cursor,
     "undefined entity &{name};; {a kind} may only use the five predefined entities and character references"},
    {XML_WAR_UNDECLARED_ENTITY, Situation::Any, Place::Cursor,
     "undefined entity &{name};; {a kind} may only use the five predefined entities and character references"},
    {XML_ERR_ENTITY_PE_INTERNAL, Situation::Any, Place::Cursor,
     "parameter entity references are not allowed in an entity value"},
};

// The facts about a libxml2 error that its wording and place depend on.
struct Fault {
  const xmlError& error;
  ParserWindow at;
  XmlDocumentKind kind;
  size_t open_line;  // of the innermost open element's start tag

  std::string_view Name() const { return error.str1 ? error.str1 : ""; }
  std::string_view Other() const { return error.str2 ? error.str2 : ""; }

  bool Holds(Situation s) const {
    switch (s) {
      case Situation::Any:
        return true;
      case Situation::AfterAmpersand:
        return AmpersandBefore(at) != nullptr;
      case Situation::AfterLessThan:
        return at.base && at.cur > at.base && at.cur[-1] == '<';
      case Situation::CharacterRef: {
        // libxml2 reports the value it read as the error's number.
        auto ref = CharacterReferenceBefore(at);
        return ref && static_cast<int>(ref->value) == error.int1;
      }
      case Situation::InvalidUtf8:
        return at.Has(at.cur) && !DecodeUtf8(at.cur, at.end);
      case Situation::DisallowedChar: {
        auto c = at.Has(at.cur) ? DecodeUtf8(at.cur, at.end) : std::nullopt;
        return c && !IsXmlChar(c->code);
      }
      case Situation::AtEnd:
        return !at.Has(at.cur);
      case Situation::XmlDeclaration:
        return InstructionTarget() == "xml";
    }
    return false;
  }

  std::string_view InstructionTarget() const {
    const unsigned char* start = at.FindBack("<?");
    return start ? at.TextBetween(start + 2, at.cur) : std::string_view();
  }

  const unsigned char* Locate(Place place) const {
    switch (place) {
      case Place::Cursor:
        return at.cur;
      case Place::Ampersand:
        return AmpersandBefore(at);
      case Place::CharacterRef: {
        auto ref = CharacterReferenceBefore(at);
        return ref ? ref->start : nullptr;
      }
      case Place::DuplicateName:
        return AttributeNameBefore(at, Name());
      case Place::EndTag:
        return at.FindBack("</");
      case Place::Instruction:
        return at.FindBack("<?");
      case Place::CdataEnd:
        return at.FindForward("]]>");
      case Place::DoubleHyphen:
        if (at.Has(at.cur + 1) && at.cur[0] == '-' && at.cur[1] == '-') return at.cur;
        return at.cur - at.base >= 2 && at.cur[-1] == '-' && at.cur[-2] == '-' ? at.cur - 2 : nullptr;
      case Place::NextNonBlank: {
        const unsigned char* p = at.cur;
        while (at.Has(p) && IsXmlSpace(*p)) ++p;
        return p;
      }
      case Place::Notation:
        return at.FindBack("<!NOTATION");
    }
    return nullptr;
  }

  std::string Fill(std::string_view text) const {
    std::string out;
    while (!text.empty()) {
      const size_t open = text.find('{');
      const size_t close = text.find('}', open);
      if (open == std::string_view::npos || close == std::string_view::npos) break;
      out.append(text.substr(0, open));
      out.append(Field(text.substr(open + 1, close - open - 1)));
      text.remove_prefix(close + 1);
    }
    out.append(text);
    return out;
  }

  std::string Field(std::string_view field) const {
    if (field == "name") return std::string(Name());
    if (field == "other") return std::string(Other());
    if (field == "open") return std::to_string(open_line);
    if (field == "kind") return std::string(KindName(kind));
    if (field == "a kind") return std::string(AKindName(kind));
    if (field == "target") return std::string(InstructionTarget());
    if (field == "ref") {
      auto ref = CharacterReferenceBefore(at);
      return ref ? std::string(ref->text) : std::string();
    }
    if (field == "char") {
      auto c = at.Has(at.cur) ? DecodeUtf8(at.cur, at.end) : std::nullopt;
      return c ? CodePointName(c->code) : std::string();
    }
    return std::string("{").append(field).append("}");
  }

  // libxml2's own message for a code without a wording of its own: one line,
  // without the function name it may start with.
  std::string Fallback() const {
    std::string message = error.message ? error.message : "the XML is not well-formed";
    if (const size_t colon = message.find(": "); colon != std::string::npos && message.compare(0, 3, "xml") == 0)
      message.erase(0, colon + 2);
    while (!message.empty() && IsXmlSpace(message.back())) message.pop_back();
    std::replace(message.begin(), message.end(), '\n', ' ');
    // "Attribute x redefined" reads "attribute x redefined"; "XML declaration ..." stays.
    if (!message.empty() && !(message.size() > 1 && std::isupper(static_cast<unsigned char>(message[1]))))
      message[0] = LowerAsciiChar(message[0]);
    return message;
  }

  XmlFault Describe() const {
    for (const Wording& w : kWordings) {
      if (w.code != error.code || !Holds(w.situation)) continue;
      const unsigned char* place = Locate(w.place);
      return {at.OffsetOf(place && at.base ? place : at.cur), Fill(w.text)};
    }
    return {at.base ? at.OffsetOf(at.cur) : 0, Fallback()};
  }
};

}  // namespace

std::string_view KindName(XmlDocumentKind kind) { return kind == XmlDocumentKind::Archive ? "archive" : "scheme file"; }

std::string UndefinedEntityWording(std::string_view name, XmlDocumentKind kind) {
  std::string reference = "&";  // built by appending: GCC 12 warns wrongly about "&" + name
  reference.append(name).append(";");
  if (auto code = HtmlEntityCode(name))
    return "undefined entity " + reference + "; use &#" + std::to_string(*code) + "; or the character itself";
  return "undefined entity " + reference + "; " + std::string(AKindName(kind)) +
         " may only use the five predefined entities (&amp; &lt; &gt; &quot; &apos;) and character references";
}

std::string ParameterEntityWording(std::string_view name, XmlDocumentKind kind) {
  return "parameter entity %" + std::string(name) + "; is not allowed; " + std::string(AKindName(kind)) +
         " may only use the five predefined entities and character references";
}

XmlFault DescribeFault(const xmlError& error, const ParserWindow& at, XmlDocumentKind kind, size_t open_line) {
  return Fault{error, at, kind, open_line}.Describe();
}

std::string NotCheckedWording(XmlDocumentKind kind) {
  return "the " + std::string(KindName(kind)) + " could not be checked";
}

std::string NotReadToItsEndWording(XmlDocumentKind kind) {
  return "the " + std::string(KindName(kind)) + " could not be read to its end";
}

std::string NotWellFormedWording(XmlDocumentKind kind) {
  return "the " + std::string(KindName(kind)) + " is not well-formed XML";
}

std::string ZeroCharacterWording() { return "the character U+0000 is not allowed in XML"; }

}  // namespace quarvel
