#include "util/XmlCheck.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "util/Platform.h"

namespace quarvel {
namespace {

// libxml2 is run as a pull parser with a SAX1 handler: names with colons are
// plain names, no tree is built, and a DOCTYPE is read for form only (no
// external subset, no entity substitution, no default attributes: those
// would need XML_PARSE_DTDLOAD, XML_PARSE_NOENT or XML_PARSE_DTDATTR).
// "Huge" lifts the limits on text length a large mesh's archive exceeds;
// the text is UTF-8 already, so the declared encoding is not acted on.
constexpr int kParseOptions = XML_PARSE_HUGE | XML_PARSE_NONET | XML_PARSE_IGNORE_ENC;

// Not XML_SAX2_MAGIC: libxml2 then takes the handler as a SAX1 one and
// parses without namespaces.
constexpr unsigned kSax1Handler = 1;

// ReadFileText reads the file in pieces of this size.
constexpr size_t kFileReadPiece = 256 * 1024;

std::string_view KindName(XmlDocumentKind kind) { return kind == XmlDocumentKind::Archive ? "archive" : "scheme file"; }
std::string_view AKindName(XmlDocumentKind kind) {
  return kind == XmlDocumentKind::Archive ? "an archive" : "a scheme file";
}

// ---- Characters ---------------------------------------------------------------

// XML 1.0's Char production.
bool IsXmlChar(uint32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

// The code point of the strict UTF-8 sequence at [p, end), with its length;
// nothing for bytes that are not one (a stray or missing continuation byte,
// an overlong form, a surrogate, a value past U+10FFFF).
struct Decoded {
  uint32_t code;
  size_t length;
};
std::optional<Decoded> DecodeUtf8(const unsigned char* p, const unsigned char* end) {
  if (p >= end) return std::nullopt;
  const unsigned char lead = *p;
  if (lead < 0x80) return Decoded{lead, 1};
  // The lead byte gives the length; it keeps 7 - length bits of the code.
  const size_t length = (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 0;
  if (length == 0) return std::nullopt;
  constexpr uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};  // below these a sequence is overlong
  const uint32_t least = kLeast[length];
  uint32_t code = lead & (0x7F >> length);
  if (static_cast<size_t>(end - p) < length) return std::nullopt;
  for (size_t i = 1; i < length; ++i) {
    if ((p[i] & 0xC0) != 0x80) return std::nullopt;
    code = code << 6 | (p[i] & 0x3F);
  }
  if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return std::nullopt;
  return Decoded{code, length};
}

std::string CodePointName(uint32_t code) {
  char name[16];
  std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(code));
  return name;
}

bool IsBlank(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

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

// ---- Where libxml2 stands ----------------------------------------------------------

// The part of the text libxml2 holds at the moment of a fault. Bytes before
// `base` are gone (libxml2 drops what it has read), so every look back stops
// there; the buffer ends with a 0 byte at `end`.
struct Window {
  const unsigned char* base = nullptr;
  const unsigned char* cur = nullptr;
  const unsigned char* end = nullptr;
  size_t consumed = 0;  // bytes dropped before `base`

  static Window Of(xmlParserCtxtPtr ctxt) {
    const xmlParserInputPtr in = ctxt->input;
    if (!in || !in->cur) return {};
    return {in->base, in->cur, in->end, static_cast<size_t>(in->consumed)};
  }
  size_t OffsetOf(const unsigned char* p) const { return consumed + static_cast<size_t>(p - base); }
  bool Has(const unsigned char* p) const { return base && p >= base && p < end; }
  // The last occurrence of `what` that ends at or before `cur`.
  const unsigned char* FindBack(std::string_view what) const {
    if (!base || static_cast<size_t>(cur - base) < what.size()) return nullptr;
    for (const unsigned char* p = cur - what.size();; --p) {
      if (std::memcmp(p, what.data(), what.size()) == 0) return p;
      if (p == base) return nullptr;
    }
  }
  // The first occurrence of `what` at or after `cur`.
  const unsigned char* FindForward(std::string_view what) const {
    if (!base) return nullptr;
    for (const unsigned char* p = cur; p + what.size() <= end; ++p)
      if (std::memcmp(p, what.data(), what.size()) == 0) return p;
    return nullptr;
  }
  std::string_view TextBetween(const unsigned char* from, const unsigned char* to) const {
    return {reinterpret_cast<const char*>(from), static_cast<size_t>(to - from)};
  }
};

// The '&' (or '%') of the reference `name` that ends at the cursor.
const unsigned char* ReferenceStart(const Window& at, std::string_view name) {
  const size_t length = name.size() + 2;
  if (!at.base || static_cast<size_t>(at.cur - at.base) < length || at.cur[-1] != ';') return nullptr;
  const unsigned char* start = at.cur - length;
  return *start == '&' || *start == '%' ? start : nullptr;
}

// The '&' of an entity reference whose name (possibly empty) ends at the
// cursor, when there is one.
const unsigned char* AmpersandBefore(const Window& at) {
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
std::optional<CharacterReference> CharacterReferenceBefore(const Window& at) {
  if (!at.base || at.cur - at.base < 4 || at.cur[-1] != ';') return std::nullopt;
  const unsigned char* p = at.cur - 1;
  while (p > at.base && std::isxdigit(p[-1])) --p;
  const bool hex = p > at.base && p[-1] == 'x';
  const unsigned char* digits = p;
  if (hex) --p;
  if (p - at.base < 2 || p[-1] != '#' || p[-2] != '&') return std::nullopt;
  uint32_t value = 0;
  for (const unsigned char* d = digits; d < at.cur - 1; ++d) {
    const uint32_t digit = std::isdigit(*d) ? *d - '0' : (std::tolower(*d) - 'a' + 10);
    if (!hex && digit > 9) return std::nullopt;
    value = std::min<uint32_t>(value * (hex ? 16 : 10) + digit, 0x110000);
  }
  return CharacterReference{p - 2, at.TextBetween(p - 2, at.cur), value};
}

// The duplicated attribute's name, when the cursor stands just after its
// quoted value: back over the value, the '=' and the blanks around it.
const unsigned char* AttributeNameBefore(const Window& at, std::string_view name) {
  if (!at.base || at.cur - at.base < 2) return nullptr;
  const unsigned char quote = at.cur[-1];
  if (quote != '"' && quote != '\'') return nullptr;
  const unsigned char* p = at.cur - 2;
  while (p > at.base && *p != quote) --p;
  if (*p != quote) return nullptr;
  while (p > at.base && IsBlank(p[-1])) --p;
  if (p == at.base || p[-1] != '=') return nullptr;
  --p;
  while (p > at.base && IsBlank(p[-1])) --p;
  if (static_cast<size_t>(p - at.base) < name.size()) return nullptr;
  p -= name.size();
  return at.TextBetween(p, p + name.size()) == name ? p : nullptr;
}

// ---- Fault wordings ------------------------------------------------------------------

// Where a fault points.
enum class Place {
  kCursor,         // where libxml2 stands
  kAmpersand,      // the '&' of a broken entity reference before the cursor
  kCharacterRef,   // the '&' of the character reference before the cursor
  kDuplicateName,  // the name of the attribute whose value ends at the cursor
  kEndTag,         // the "</" of the end tag before the cursor
  kInstruction,    // the "<?" of the processing instruction before the cursor
  kCdataEnd,       // the next "]]>" (libxml2 reports it from the start of the text)
  kDoubleHyphen,   // the "--" at or just before the cursor
  kNextNonBlank,   // the first non-blank byte from the cursor on
  kNotation,       // the "<!NOTATION" of the declaration before the cursor
};

// What the text at the fault is, where one code stands for several mistakes.
enum class Situation {
  kAny,
  kAfterAmpersand,  // an entity reference without a name, or without ';'
  kAfterLessThan,   // a '<' that starts no tag
  kCharacterRef,    // a character reference to a non-character
  kInvalidUtf8,     // bytes at the cursor that are not UTF-8
  kDisallowedChar,  // a UTF-8 character at the cursor that XML does not allow
  kAtEnd,           // the text has ended
  kXmlDeclaration,  // a processing instruction named "xml"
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
    {XML_ERR_ATTRIBUTE_REDEFINED, Situation::kAny, Place::kDuplicateName, "the attribute {name} is written twice"},
    {XML_ERR_DOCUMENT_END, Situation::kAny, Place::kNextNonBlank, "text after the end of the {kind}"},
    {XML_ERR_EXTRA_CONTENT, Situation::kAny, Place::kNextNonBlank, "text after the end of the {kind}"},
    {XML_ERR_DOCUMENT_EMPTY, Situation::kAtEnd, Place::kCursor, "the {kind} is empty: it has no root element"},
    {XML_ERR_DOCUMENT_EMPTY, Situation::kAny, Place::kCursor, "the root element's start tag is expected here"},
    {XML_ERR_TAG_NAME_MISMATCH, Situation::kAny, Place::kEndTag,
     "the end tag </{other}> does not match the start tag <{name}> of line {open}"},
    {XML_ERR_TAG_NOT_FINISHED, Situation::kAny, Place::kCursor,
     "the {kind} ends before the element <{name}> of line {open} is closed"},
    {XML_ERR_NOT_WELL_BALANCED, Situation::kAny, Place::kCursor, "the {kind} ends too early"},
    {XML_ERR_LTSLASH_REQUIRED, Situation::kAny, Place::kCursor, "an end tag </...> is expected here"},
    {XML_ERR_GT_REQUIRED, Situation::kAny, Place::kCursor, "the tag is not closed with > here"},
    {XML_ERR_LT_IN_ATTRIBUTE, Situation::kAny, Place::kCursor, "a < in an attribute value; write &lt;"},
    {XML_ERR_ATTRIBUTE_NOT_STARTED, Situation::kAny, Place::kCursor, "an attribute value must be in quotes (\" or ')"},
    {XML_ERR_ATTRIBUTE_NOT_FINISHED, Situation::kAny, Place::kCursor,
     "the attribute value is not closed with its quote"},
    {XML_ERR_ATTRIBUTE_WITHOUT_VALUE, Situation::kAny, Place::kCursor,
     "the attribute {name} has no value; write {name}=\"...\""},
    {XML_ERR_EQUAL_REQUIRED, Situation::kAny, Place::kCursor, "an = is missing here"},
    {XML_ERR_SPACE_REQUIRED, Situation::kAny, Place::kCursor, "a blank (space, tab or line end) is missing here"},
    {XML_ERR_NAME_REQUIRED, Situation::kAfterAmpersand, Place::kAmpersand,
     "a & that starts no entity or character reference; write &amp;"},
    {XML_ERR_ENTITYREF_SEMICOL_MISSING, Situation::kAfterAmpersand, Place::kAmpersand,
     "a & that starts no entity or character reference; write &amp;"},
    {XML_ERR_NAME_REQUIRED, Situation::kAfterLessThan, Place::kCursor,
     "a < must be followed by a tag name, which starts with a letter, _ or :; write &lt; for a < in text"},
    {XML_ERR_NAME_REQUIRED, Situation::kAny, Place::kCursor,
     "a name is expected here; a name starts with a letter, _ or :"},
    {XML_ERR_NAME_TOO_LONG, Situation::kAny, Place::kCursor, "a name that is too long"},
    {XML_ERR_MISPLACED_CDATA_END, Situation::kAny, Place::kCdataEnd, "]]> in text; write ]]&gt;"},
    {XML_ERR_INVALID_CHAR, Situation::kCharacterRef, Place::kCharacterRef,
     "the character reference {ref} names no XML character"},
    {XML_ERR_INVALID_CHAR, Situation::kInvalidUtf8, Place::kCursor,
     "bytes that are not valid UTF-8; was the file saved in another encoding?"},
    {XML_ERR_INVALID_CHAR, Situation::kDisallowedChar, Place::kCursor, "the character {char} is not allowed in XML"},
    {XML_ERR_INVALID_DEC_CHARREF, Situation::kAny, Place::kCursor,
     "a decimal character reference &#...; may hold digits 0 to 9 alone"},
    {XML_ERR_INVALID_HEX_CHARREF, Situation::kAny, Place::kCursor,
     "a hexadecimal character reference &#x...; may hold digits 0 to 9 and letters a to f alone"},
    {XML_ERR_INVALID_CHARREF, Situation::kAny, Place::kCursor, "a character reference that is not written correctly"},
    {XML_ERR_RESERVED_XML_NAME, Situation::kXmlDeclaration, Place::kInstruction,
     "an XML declaration <?xml ...?> may stand only at the very start of the {kind}"},
    {XML_ERR_RESERVED_XML_NAME, Situation::kAny, Place::kInstruction,
     "the processing instruction name {target} is reserved: xml, in any case, names the XML declaration alone"},
    {XML_ERR_XMLDECL_NOT_STARTED, Situation::kAny, Place::kCursor, "the XML declaration is not written correctly"},
    {XML_ERR_XMLDECL_NOT_FINISHED, Situation::kAny, Place::kCursor, "the XML declaration is not closed with ?>"},
    {XML_ERR_UNKNOWN_VERSION, Situation::kAny, Place::kCursor,
     "the XML declaration names version {name}; write version=\"1.0\""},
    {XML_ERR_VERSION_MISSING, Situation::kAny, Place::kCursor, "the XML declaration lacks its version=\"1.0\""},
    {XML_ERR_ENCODING_NAME, Situation::kAny, Place::kCursor, "the encoding name in the XML declaration is not a name"},
    {XML_ERR_STANDALONE_VALUE, Situation::kAny, Place::kCursor, "standalone may only be \"yes\" or \"no\""},
    {XML_ERR_STRING_NOT_STARTED, Situation::kAny, Place::kCursor, "a value in quotes (\" or ') is expected here"},
    {XML_ERR_STRING_NOT_CLOSED, Situation::kAny, Place::kCursor, "the value is not closed with its quote"},
    {XML_ERR_HYPHEN_IN_COMMENT, Situation::kAny, Place::kDoubleHyphen, "-- inside a comment"},
    {XML_ERR_COMMENT_NOT_FINISHED, Situation::kAny, Place::kCursor, "the comment is not closed with -->"},
    {XML_ERR_PI_NOT_STARTED, Situation::kAny, Place::kCursor, "the processing instruction is not written correctly"},
    {XML_ERR_PI_NOT_FINISHED, Situation::kAny, Place::kCursor, "the processing instruction is not closed with ?>"},
    {XML_ERR_CDATA_NOT_FINISHED, Situation::kAny, Place::kCursor, "the CDATA section is not closed with ]]>"},
    {XML_ERR_DOCTYPE_NOT_FINISHED, Situation::kAny, Place::kCursor, kDoctype},
    {XML_ERR_EXT_SUBSET_NOT_FINISHED, Situation::kAny, Place::kCursor, kDoctype},
    {XML_ERR_ENTITY_NOT_STARTED, Situation::kAny, Place::kCursor, kDoctype},
    {XML_ERR_ENTITY_NOT_FINISHED, Situation::kAny, Place::kCursor, kDoctype},
    {XML_ERR_ATTLIST_NOT_STARTED, Situation::kAny, Place::kCursor, kDoctype},
    {XML_ERR_ATTLIST_NOT_FINISHED, Situation::kAny, Place::kCursor, kDoctype},
    {XML_ERR_ELEMCONTENT_NOT_STARTED, Situation::kAny, Place::kCursor, kDoctype},
    {XML_ERR_ELEMCONTENT_NOT_FINISHED, Situation::kAny, Place::kCursor, kDoctype},
    {XML_ERR_MIXED_NOT_STARTED, Situation::kAny, Place::kCursor, kDoctype},
    {XML_ERR_MIXED_NOT_FINISHED, Situation::kAny, Place::kCursor, kDoctype},
    {XML_ERR_NOTATION_NOT_STARTED, Situation::kAny, Place::kCursor, kDoctype},
    {XML_ERR_NOTATION_NOT_FINISHED, Situation::kAny, Place::kCursor, kDoctype},
    {XML_ERR_NOTATION_PROCESSING, Situation::kAny, Place::kNotation,
     "the notation {name} has no identifier; write <!NOTATION {name} SYSTEM \"...\">"},
    {XML_ERR_LITERAL_NOT_STARTED, Situation::kAny, Place::kCursor, kDoctype},
    {XML_ERR_LITERAL_NOT_FINISHED, Situation::kAny, Place::kCursor, kDoctype},
    {XML_ERR_CONDSEC_NOT_STARTED, Situation::kAny, Place::kCursor, kDoctype},
    {XML_ERR_CONDSEC_NOT_FINISHED, Situation::kAny, Place::kCursor, kDoctype},
    {XML_ERR_CONDSEC_INVALID, Situation::kAny, Place::kCursor, kDoctype},
    {XML_ERR_CONDSEC_INVALID_KEYWORD, Situation::kAny, Place::kCursor, kDoctype},
    {XML_ERR_PUBID_REQUIRED, Situation::kAny, Place::kCursor, kDoctype},
    {XML_ERR_URI_REQUIRED, Situation::kAny, Place::kCursor, kDoctype},
    {XML_ERR_URI_FRAGMENT, Situation::kAny, Place::kCursor, kDoctype},
    {XML_ERR_VALUE_REQUIRED, Situation::kAny, Place::kCursor, kDoctype},
    {XML_ERR_PCDATA_REQUIRED, Situation::kAny, Place::kCursor, kDoctype},
    {XML_ERR_SEPARATOR_REQUIRED, Situation::kAny, Place::kCursor, kDoctype},
    {XML_ERR_NMTOKEN_REQUIRED, Situation::kAny, Place::kCursor, kDoctype},
    {XML_ERR_ENTITY_CHAR_ERROR, Situation::kAny, Place::kCursor, kDoctype},
    {XML_ERR_UNDECLARED_ENTITY, Situation::kAny, Place::kCursor,
     "undefined entity &{name};; {a kind} may only use the five predefined entities and character references"},
    {XML_WAR_UNDECLARED_ENTITY, Situation::kAny, Place::kCursor,
     "undefined entity &{name};; {a kind} may only use the five predefined entities and character references"},
    {XML_ERR_ENTITY_PE_INTERNAL, Situation::kAny, Place::kCursor,
     "parameter entity references are not allowed in an entity value"},
};

// The facts about a libxml2 error that its wording and place depend on.
struct Fault {
  const xmlError& error;
  Window at;
  XmlDocumentKind kind;
  size_t open_line;  // of the innermost open element's start tag

  std::string_view Name() const { return error.str1 ? error.str1 : ""; }
  std::string_view Other() const { return error.str2 ? error.str2 : ""; }

  bool Holds(Situation s) const {
    switch (s) {
      case Situation::kAny:
        return true;
      case Situation::kAfterAmpersand:
        return AmpersandBefore(at) != nullptr;
      case Situation::kAfterLessThan:
        return at.base && at.cur > at.base && at.cur[-1] == '<';
      case Situation::kCharacterRef: {
        // libxml2 reports the value it read as the error's number.
        auto ref = CharacterReferenceBefore(at);
        return ref && static_cast<int>(ref->value) == error.int1;
      }
      case Situation::kInvalidUtf8:
        return at.Has(at.cur) && !DecodeUtf8(at.cur, at.end);
      case Situation::kDisallowedChar: {
        auto c = at.Has(at.cur) ? DecodeUtf8(at.cur, at.end) : std::nullopt;
        return c && !IsXmlChar(c->code);
      }
      case Situation::kAtEnd:
        return !at.Has(at.cur);
      case Situation::kXmlDeclaration:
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
      case Place::kCursor:
        return at.cur;
      case Place::kAmpersand:
        return AmpersandBefore(at);
      case Place::kCharacterRef: {
        auto ref = CharacterReferenceBefore(at);
        return ref ? ref->start : nullptr;
      }
      case Place::kDuplicateName:
        return AttributeNameBefore(at, Name());
      case Place::kEndTag:
        return at.FindBack("</");
      case Place::kInstruction:
        return at.FindBack("<?");
      case Place::kCdataEnd:
        return at.FindForward("]]>");
      case Place::kDoubleHyphen:
        if (at.Has(at.cur + 1) && at.cur[0] == '-' && at.cur[1] == '-') return at.cur;
        return at.cur - at.base >= 2 && at.cur[-1] == '-' && at.cur[-2] == '-' ? at.cur - 2 : nullptr;
      case Place::kNextNonBlank: {
        const unsigned char* p = at.cur;
        while (at.Has(p) && IsBlank(*p)) ++p;
        return p;
      }
      case Place::kNotation:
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
    while (!message.empty() && IsBlank(static_cast<unsigned char>(message.back()))) message.pop_back();
    std::replace(message.begin(), message.end(), '\n', ' ');
    if (!message.empty() && message[0] >= 'A' && message[0] <= 'Z' && !(message.size() > 1 && std::isupper(message[1])))
      message[0] = static_cast<char>(message[0] - 'A' + 'a');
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

// ---- Lines ---------------------------------------------------------------------------

// The line numbers of start tags, for the messages that name the line an
// element was opened on. libxml2 counts lines itself, but not a lone CR as a
// line end, and its SAX1 parser reports no line for an end tag's start tag;
// so the check counts as util/TextPosition.h counts (LF, CR LF or a lone CR).
// The starts of lines are taken from the text as it is read and forgotten
// once libxml2 has dropped the bytes: only the lines of the part it holds are
// kept.
class LineStarts {
 public:
  void Take(const char* bytes, size_t n, size_t offset) {
    // Most texts end their lines with LF alone: then the line ends are found
    // with memchr, a line at a time, rather than a byte at a time.
    if (!last_was_cr_ && !std::memchr(bytes, '\r', n)) {
      for (const char* p = bytes; (p = static_cast<const char*>(std::memchr(p, '\n', n - (p - bytes)))); ++p)
        starts_.push_back(offset + static_cast<size_t>(p - bytes) + 1);
      return;
    }
    for (size_t i = 0; i < n; ++i) {
      const char b = bytes[i];
      if (b == '\n' && last_was_cr_)
        starts_.back() = offset + i + 1;  // the LF of a CR LF
      else if (b == '\n' || b == '\r')
        starts_.push_back(offset + i + 1);
      last_was_cr_ = b == '\r';
    }
  }
  // Keeps the line that holds `offset` and those after it.
  void Forget(size_t offset) {
    while (starts_.size() > 1 && starts_[1] <= offset) {
      starts_.pop_front();
      ++first_line_;
    }
  }
  size_t LineOf(size_t offset) const {
    const auto after = std::upper_bound(starts_.begin(), starts_.end(), offset);
    return first_line_ + static_cast<size_t>(after - starts_.begin()) - 1;
  }

 private:
  std::deque<size_t> starts_{0};
  size_t first_line_ = 1;  // the line that starts at starts_.front()
  bool last_was_cr_ = false;
};

// ---- The parse ----------------------------------------------------------------------

// One run of the check: what the callbacks share.
struct Run {
  const XmlTextReader& read;
  XmlDocumentKind kind;
  xmlParserCtxtPtr ctxt = nullptr;
  size_t delivered = 0;
  std::optional<XmlFault> fault;
  // libxml2 takes a zero byte for the end of the text: after the root
  // element, what follows it would be dropped without a word. XML allows
  // U+0000 nowhere, so the first one is a fault of its own.
  std::optional<size_t> first_zero;
  LineStarts lines;
  std::vector<size_t> open_lines;  // of the open elements' start tags, innermost last

  void Record(XmlFault f) {
    if (!fault) fault = std::move(f);
  }
};

// Callbacks are called from C: no exception may leave them. One that cannot
// record its fault (out of memory) gives a general one.
template <typename F>
void Guarded(Run& run, F&& body) {
  try {
    body();
  } catch (...) {
    if (!run.fault)
      run.fault = XmlFault{run.delivered, "the " + std::string(KindName(run.kind)) + " could not be checked"};
  }
}

// libxml2 looks ahead only as far as one read reached: a "]]>" split
// between two short reads goes unseen. So each read is filled as far as the
// text goes, however small the reader's pieces.
int ReadPiece(void* context, char* buffer, int length) {
  Run& run = *static_cast<Run*>(context);
  // After the first fault the rest of the text changes nothing: libxml2 is
  // told the text has ended instead of reading a large archive to its end.
  if (run.fault) return 0;
  const size_t capacity = static_cast<size_t>(length);
  size_t filled = 0;
  while (filled < capacity) {
    std::optional<size_t> got;
    Guarded(run, [&] { got = run.read(buffer + filled, capacity - filled); });
    if (run.fault) return -1;
    if (!got || *got > capacity - filled) {
      run.Record({run.delivered + filled, "the " + std::string(KindName(run.kind)) + " could not be read to its end"});
      return -1;
    }
    if (*got == 0) break;
    filled += *got;
  }
  if (!run.first_zero)
    if (const void* zero = std::memchr(buffer, 0, filled))
      run.first_zero = run.delivered + static_cast<size_t>(static_cast<const char*>(zero) - buffer);
  Guarded(run, [&] {
    run.lines.Take(buffer, filled, run.delivered);
    if (run.ctxt && run.ctxt->input) run.lines.Forget(static_cast<size_t>(run.ctxt->input->consumed));
  });
  run.delivered += filled;
  return static_cast<int>(filled);
}

int FinishReading(void*) { return 0; }

void OnError(void* context, const char*, ...) {
  Run& run = *static_cast<Run*>(context);
  const xmlError* error = xmlCtxtGetLastError(run.ctxt);
  // Warnings and errors below fatal leave the document well-formed; after
  // the first fatal error libxml2 reports what follows from it.
  // An undeclared entity is only an error to libxml2 when a DOCTYPE names
  // an external subset; it is a fault here in any case (the entity callbacks
  // catch it first, this is for safety).
  if (run.fault || !error) return;
  if (error->level != XML_ERR_FATAL && error->code != XML_WAR_UNDECLARED_ENTITY) return;
  const size_t open_line = run.open_lines.empty() ? 0 : run.open_lines.back();
  Guarded(run, [&] { run.Record(Fault{*error, Window::Of(run.ctxt), run.kind, open_line}.Describe()); });
}

// SAX1 reports a start tag once it is read: the cursor stands after its '>',
// and its '<' is the last one before (an attribute value holds no '<'). A
// start tag so long that libxml2 has dropped its start counts from its end.
void OnStartElement(void* context, const xmlChar*, const xmlChar**) {
  Run& run = *static_cast<Run*>(context);
  Guarded(run, [&] {
    const Window at = Window::Of(run.ctxt);
    if (!at.base) return;
    const unsigned char* start = at.FindBack("<");
    run.open_lines.push_back(run.lines.LineOf(at.OffsetOf(start ? start : at.cur)));
  });
}

void OnEndElement(void* context, const xmlChar*) {
  Run& run = *static_cast<Run*>(context);
  if (!run.open_lines.empty()) run.open_lines.pop_back();
}

std::string_view NameOf(const xmlChar* name) { return reinterpret_cast<const char*>(name); }

size_t ReferenceOffset(const Run& run, std::string_view name) {
  const Window at = Window::Of(run.ctxt);
  const unsigned char* start = ReferenceStart(at, name);
  return at.base ? at.OffsetOf(start ? start : at.cur) : run.delivered;
}

// libxml2 asks for every entity that is not one of the five predefined ones,
// in content and in attribute values; none is ever given. The parser is
// stopped there (after the place is taken: stopping drops libxml2's buffer),
// since nothing after the reference can change the verdict.
//
// libxml2 also asks, in the DOCTYPE, right after reading an entity's
// declaration (to keep its text as written). That is no reference: the
// declaration's '>' stands before the cursor, where a reference has its ';'.
bool AsksForDeclaration(const Run& run) {
  const Window at = Window::Of(run.ctxt);
  return run.ctxt->inSubset != 0 && at.base && at.cur > at.base && at.cur[-1] == '>';
}

template <typename Wording>
xmlEntityPtr RefuseReference(void* context, const xmlChar* name, Wording wording) {
  Run& run = *static_cast<Run*>(context);
  if (AsksForDeclaration(run)) return nullptr;
  Guarded(run, [&] { run.Record({ReferenceOffset(run, NameOf(name)), wording(NameOf(name), run.kind)}); });
  xmlStopParser(run.ctxt);
  return nullptr;
}

xmlEntityPtr OnEntityReference(void* context, const xmlChar* name) {
  return RefuseReference(context, name, UndefinedEntityWording);
}

xmlEntityPtr OnParameterEntityReference(void* context, const xmlChar* name) {
  return RefuseReference(context, name, ParameterEntityWording);
}

// libxml2's parser passes on a notation declared with neither a SYSTEM nor a
// PUBLIC identifier; the fault is found where a notation is stored (its tree
// builder refuses it there). Nothing is stored here, so the check refuses it
// itself, as the same fault, and stops: nothing after it changes the verdict.
void OnNotationDeclaration(void* context, const xmlChar* name, const xmlChar* public_id, const xmlChar* system_id) {
  Run& run = *static_cast<Run*>(context);
  if (public_id || system_id) return;
  xmlError error{};
  error.code = XML_ERR_NOTATION_PROCESSING;
  error.level = XML_ERR_FATAL;
  error.str1 = const_cast<char*>(reinterpret_cast<const char*>(name));
  const size_t open_line = run.open_lines.empty() ? 0 : run.open_lines.back();
  Guarded(run, [&] { run.Record(Fault{error, Window::Of(run.ctxt), run.kind, open_line}.Describe()); });
  xmlStopParser(run.ctxt);
}

// The handler: everything that would build or store something is left out,
// entityDecl above all, so a declared entity is never kept for expansion.
xmlSAXHandler CheckingHandler() {
  xmlSAXHandler sax;
  std::memset(&sax, 0, sizeof sax);
  sax.initialized = kSax1Handler;
  sax.startElement = OnStartElement;
  sax.endElement = OnEndElement;
  sax.getEntity = OnEntityReference;
  sax.getParameterEntity = OnParameterEntityReference;
  sax.notationDecl = OnNotationDeclaration;
  sax.error = OnError;
  sax.fatalError = OnError;
  return sax;
}

// Defence in depth: no external subset or entity is ever asked for, and if
// libxml2 asked, nothing would be read.
xmlParserInputPtr RefuseExternalEntity(const char*, const char*, xmlParserCtxtPtr) { return nullptr; }

void InitialiseLibxml2() {
  static std::once_flag once;
  std::call_once(once, [] {
    xmlInitParser();
    xmlSetExternalEntityLoader(RefuseExternalEntity);
  });
}

struct FreeContext {
  void operator()(xmlParserCtxtPtr ctxt) const {
    // A DOCTYPE with entity declarations makes libxml2 keep a document of
    // its own for them, which the context does not free.
    if (ctxt->myDoc) xmlFreeDoc(ctxt->myDoc);
    ctxt->myDoc = nullptr;
    xmlFreeParserCtxt(ctxt);
  }
};

}  // namespace

std::optional<XmlFault> CheckXml(const XmlTextReader& read, XmlDocumentKind kind) {
  InitialiseLibxml2();
  Run run{read, kind, nullptr, 0, std::nullopt, std::nullopt, {}, {}};
  xmlSAXHandler sax = CheckingHandler();
  std::unique_ptr<xmlParserCtxt, FreeContext> ctxt(
      xmlCreateIOParserCtxt(&sax, &run, ReadPiece, FinishReading, &run, XML_CHAR_ENCODING_NONE));
  if (!ctxt) return XmlFault{0, "the " + std::string(KindName(kind)) + " could not be checked"};
  run.ctxt = ctxt.get();
  // The text is UTF-8: naming the encoding keeps libxml2 from guessing
  // another one from the first bytes (and counting offsets in it).
  ctxt->encoding = xmlStrdup(reinterpret_cast<const xmlChar*>("UTF-8"));
  xmlCtxtUseOptions(ctxt.get(), kParseOptions);
  xmlParseDocument(ctxt.get());
  if (!run.fault && !ctxt->wellFormed)
    run.fault = XmlFault{0, "the " + std::string(KindName(kind)) + " is not well-formed XML"};
  if (run.first_zero && (!run.fault || run.fault->offset >= *run.first_zero))
    run.fault = XmlFault{*run.first_zero, "the character U+0000 is not allowed in XML"};
  return run.fault;
}

std::optional<XmlFault> CheckXml(std::string_view utf8_text, XmlDocumentKind kind) {
  size_t at = 0;
  return CheckXml(
      [&](char* into, size_t capacity) -> std::optional<size_t> {
        const size_t n = std::min(capacity, utf8_text.size() - at);
        if (n > 0) std::memcpy(into, utf8_text.data() + at, n);  // an empty text may have no data at all
        at += n;
        return n;
      },
      kind);
}

namespace {

// A file read from a given byte on, a piece at a time.
class FilePieces {
 public:
  FilePieces(const std::string& path, size_t first_byte) : skip_(first_byte), piece_(kFileReadPiece) {
#ifdef _WIN32
    file_ = _wfopen(PathFromUtf8(path).c_str(), L"rb");
#else
    file_ = std::fopen(path.c_str(), "rb");
#endif
  }
  FilePieces(const FilePieces&) = delete;
  FilePieces& operator=(const FilePieces&) = delete;
  ~FilePieces() {
    if (file_) std::fclose(file_);
  }

  std::optional<size_t> Read(char* into, size_t capacity) {
    if (!file_) return std::nullopt;
    while (used_ == filled_) {
      if (!Fill()) return std::nullopt;
      if (filled_ == 0) return 0;
      // The bytes before `first_byte` are read past rather than sought
      // over: they are few (a byte-order mark), and reading works alike
      // everywhere.
      const size_t skipped = std::min(skip_, filled_);
      skip_ -= skipped;
      used_ = skipped;
    }
    const size_t n = std::min(capacity, filled_ - used_);
    std::memcpy(into, piece_.data() + used_, n);
    used_ += n;
    return n;
  }

 private:
  bool Fill() {
    filled_ = std::fread(piece_.data(), 1, piece_.size(), file_);
    used_ = 0;
    return filled_ > 0 || !std::ferror(file_);
  }

  std::FILE* file_ = nullptr;
  size_t skip_;
  std::vector<char> piece_;
  size_t filled_ = 0, used_ = 0;
};

}  // namespace

XmlTextReader ReadFileText(const std::string& path, size_t first_byte) {
  // std::function wants a copyable reader; the copies share one file.
  auto file = std::make_shared<FilePieces>(path, first_byte);
  return [file](char* into, size_t capacity) { return file->Read(into, capacity); };
}

struct BackgroundXmlCheck::State {
  std::thread thread;
  std::optional<XmlFault> result;
};

BackgroundXmlCheck::BackgroundXmlCheck(XmlTextReader read, XmlDocumentKind kind) : state_(std::make_unique<State>()) {
  State* state = state_.get();
  state->thread = std::thread([state, read = std::move(read), kind] {
    // An exception cannot leave a thread; it becomes the verdict.
    try {
      state->result = CheckXml(read, kind);
    } catch (const std::exception& e) {
      state->result = XmlFault{0, "the " + std::string(KindName(kind)) + " could not be checked: " + e.what()};
    } catch (...) {
      state->result = XmlFault{0, "the " + std::string(KindName(kind)) + " could not be checked"};
    }
  });
}

BackgroundXmlCheck::~BackgroundXmlCheck() {
  if (state_->thread.joinable()) state_->thread.join();
}

const std::optional<XmlFault>& BackgroundXmlCheck::Result() {
  if (state_->thread.joinable()) state_->thread.join();
  return state_->result;
}

}  // namespace quarvel
