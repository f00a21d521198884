#include "KnownLibxml2Differences.h"

#include <libxml/valid.h>
#include <libxml/xmlerror.h>
#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <climits>

#include "util/Utf8.h"
#include "xml/XmlFaultWording.h"
#include "xml/XmlText.h"

namespace quarvel::fuzz {
namespace {

bool IsNamespaceError(const xmlError& error) {
  return error.domain == XML_FROM_NAMESPACE ||
         (error.code >= XML_NS_ERR_XML_NAMESPACE && error.code <= XML_NS_ERR_COLON);
}

void Collect(void* context, xmlErrorPtr error) {
  if (!error) return;
  LibxmlErrors& errors = *static_cast<LibxmlErrors*>(context);
  if (error->code == XML_ERR_ATTRIBUTE_REDEFINED) errors.repeated_name = true;
  // Most come from the namespace domain; a name in a DOCTYPE declaration
  // that is no QName ("p:1") comes from the parser's, with a namespace code.
  if (IsNamespaceError(*error)) errors.namespace_error = true;
  if (errors.first.empty() && error->message && error->level >= XML_ERR_ERROR) {
    errors.first = "line " + std::to_string(error->line) + ": " + error->message;
    errors.first_code = error->code;
    while (!errors.first.empty() && errors.first.back() == '\n') errors.first.pop_back();
  }
}

// Whether libxml2 takes `bytes`, read with `options` and `encoding`.
bool LibxmlTakes(std::string_view bytes, const char* encoding, int options) {
  LibxmlErrors errors;
  xmlDocPtr doc = LibxmlRead(bytes, encoding, options, errors);
  xmlFreeDoc(doc);
  return doc != nullptr;
}

constexpr int kRaw = XML_PARSE_HUGE | XML_PARSE_NONET;
// The text Quarvel decoded, read as UTF-8 whatever it declares.
constexpr int kDecoded = kRaw | XML_PARSE_IGNORE_ENC;

bool IsNameByte(char c) {
  // Any byte of a multi-byte UTF-8 character may be part of a name; the
  // check only needs to find the reference's end.
  const unsigned char u = static_cast<unsigned char>(c);
  return u >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == ':' || c == '-' || c == '.';
}

// Whether `text` has, at `offset`, a reference to an entity that is not one
// of the predefined five: "&name;" or "%name;".
bool IsNonPredefinedEntityReference(std::string_view text, size_t offset) {
  if (offset >= text.size() || (text[offset] != '&' && text[offset] != '%')) return false;
  size_t end = offset + 1;
  while (end < text.size() && IsNameByte(text[end])) ++end;
  if (end == offset + 1 || end >= text.size() || text[end] != ';') return false;
  if (text[offset] == '%') return true;
  const std::string_view name = text.substr(offset + 1, end - offset - 1);
  return name != "amp" && name != "lt" && name != "gt" && name != "quot" && name != "apos";
}

bool IsEntityFault(const XmlFault& fault) {
  return fault.what.find("entity") != std::string::npos || fault.what.find("Entity") != std::string::npos;
}

bool IsWide(const std::string& encoding) { return encoding.rfind("UTF-16", 0) == 0 || encoding.rfind("UTF-32", 0) == 0; }

// Whether `c` may start an XML name (and so a prefix): XML 1.0's
// NameStartChar without the colon.
bool IsNameStartChar(uint32_t c) {
  return (c >= 'A' && c <= 'Z') || c == '_' || (c >= 'a' && c <= 'z') || (c >= 0xC0 && c <= 0xD6) ||
         (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
         (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
         (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
         (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

// The first character of `s` (not empty), or its first byte when that
// starts no UTF-8 character.
uint32_t FirstCharacter(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const std::optional<Utf8Char> c = DecodeUtf8(p, p + s.size());
  return c ? c->code : p[0];
}

// A value with its runs of spaces made one and none at either end: how XML
// normalises an attribute value whose declared type is not CDATA.
std::string Collapsed(std::string_view value) {
  std::string out;
  for (char c : value) {
    if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
    out += c;
  }
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// The declaration of an attribute in the internal subset, if any.
xmlAttributePtr Declaration(xmlDocPtr doc, const std::string& element, const std::string& attribute) {
  if (!doc || !doc->intSubset) return nullptr;
  return xmlGetDtdAttrDesc(doc->intSubset, reinterpret_cast<const xmlChar*>(element.c_str()),
                           reinterpret_cast<const xmlChar*>(attribute.c_str()));
}

}  // namespace

xmlDocPtr LibxmlRead(std::string_view bytes, const char* encoding, int options, LibxmlErrors& errors) {
  if (bytes.size() > INT_MAX) return nullptr;
  // The handler is set for this reading alone: the check's own parser
  // reports through its handler's callbacks, which a structured handler
  // would take the place of.
  xmlSetStructuredErrorFunc(&errors, Collect);
  xmlDocPtr doc = xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), "fuzz.xml", encoding, options);
  xmlSetStructuredErrorFunc(nullptr, nullptr);
  return doc;
}

bool IsDeclaredEntityRefusal(const XmlFault& fault, std::string_view text) {
  return IsEntityFault(fault) && IsNonPredefinedEntityReference(text, fault.offset);
}

bool IsZeroByteLibxml2Ends(const XmlFault& fault, std::string_view text) {
  return fault.what == ZeroCharacterWording() && fault.offset < text.size() &&
         text[fault.offset] == '\0';
}

bool DuplicateHiddenByNamespaces(std::string_view input) {
  // Read as Quarvel reads, without namespaces.
  LibxmlErrors errors;
  xmlDocPtr plain = LibxmlRead(input, nullptr, kRaw | XML_PARSE_SAX1, errors);
  xmlFreeDoc(plain);
  return !plain && errors.repeated_name;
}

bool RefusedForNamespacesOnly(std::string_view utf8_text) {
  // The text once more with every colon turned into "\u0101", a letter that
  // may stand wherever a colon may in a name and means nothing elsewhere: a
  // refusal that goes away was one of the namespace reading only. (libxml2's
  // SAX1 mode still splits names at colons.)
  std::string plain;
  plain.reserve(utf8_text.size() + utf8_text.size() / 8);
  for (char c : utf8_text) {
    if (c == ':')
      plain += "\xC4\x81";
    else
      plain += c;
  }
  return LibxmlTakes(plain, "UTF-8", kDecoded);
}

bool BlankBeforeStandaloneOnly(int libxml_first_code, std::string_view utf8_text) {
  if (libxml_first_code != XML_ERR_SPACE_REQUIRED || utf8_text.substr(0, 5) != "<?xml") return false;
  const std::string_view declaration = utf8_text.substr(0, utf8_text.find("?>"));
  if (declaration.find("\"standalone") == std::string_view::npos &&
      declaration.find("'standalone") == std::string_view::npos)
    return false;
  // libxml2 takes the text it does not switch encodings in.
  return LibxmlTakes(utf8_text, "UTF-8", kDecoded);
}

bool DanglingCodeUnitOnly(const uint8_t* data, size_t size) {
  size_t bom_size = 0;
  const std::string detected = DetectXmlEncoding(data, size, bom_size);
  const size_t unit = detected.rfind("UTF-16", 0) == 0 ? 2 : detected.rfind("UTF-32", 0) == 0 ? 4 : 0;
  if (unit == 0 || (size - bom_size) % unit == 0) return false;
  const size_t whole = size - (size - bom_size) % unit;
  return LibxmlTakes(std::string_view(reinterpret_cast<const char*>(data), whole), nullptr, kRaw);
}

bool InvalidUnitsLibxml2Skips(const uint8_t* data, size_t size) {
  size_t bom_size = 0;
  const std::string detected = DetectXmlEncoding(data, size, bom_size);
  if (!IsWide(detected)) return false;
  const iconv_t cd = iconv_open("UTF-8", detected.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  std::string out(4 * size + 16, '\0');
  char* in = const_cast<char*>(reinterpret_cast<const char*>(data + bom_size));
  size_t in_left = size - bom_size;
  char* to = out.data();
  size_t to_left = out.size();
  const bool failed = iconv(cd, &in, &in_left, &to, &to_left) == static_cast<size_t>(-1);
  iconv_close(cd);
  if (!failed) return false;
  const size_t valid = size - in_left;  // bytes before the first invalid unit
  return LibxmlTakes(std::string_view(reinterpret_cast<const char*>(data), valid), nullptr, kRaw);
}

bool IconvKnowsLoosely(const std::string& name) {
  // Compared as ICU compares names: everything but letters and digits taken
  // out, and a zero that starts a run of digits too ("IS-O08859-1" is
  // "ISO88591"); `name` must change by it.
  std::string loose;
  bool after_digit = false;
  for (size_t i = 0; i < name.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (!std::isalnum(c)) {
      after_digit = false;
      continue;
    }
    if (c == '0' && !after_digit && i + 1 < name.size() && std::isdigit(static_cast<unsigned char>(name[i + 1])))
      continue;  // a leading zero before another digit
    if (std::isalpha(c)) after_digit = false;
    else if (c != '0') after_digit = true;
    loose += static_cast<char>(c);
  }
  if (loose.empty() || loose == name) return false;
  const iconv_t cd = iconv_open("UTF-8", loose.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  iconv_close(cd);
  return true;
}

const char* KnownEncodingDifference(const uint8_t* data, size_t size, std::string_view utf8_text) {
  size_t bom_size = 0;
  const std::string detected = DetectXmlEncoding(data, size, bom_size);
  if (DeclaredEncodingName(utf8_text).empty()) return nullptr;
  if (bom_size > 0 || IsWide(detected)) return "encoding from the byte-order mark or shape, another one declared";
  return nullptr;
}

std::string DeclaredEncodingName(std::string_view text) {
  if (text.substr(0, 5) != "<?xml") return "";
  const size_t end = text.find("?>");
  const size_t at = text.substr(0, end).find("encoding");
  if (end == std::string_view::npos || at == std::string_view::npos) return "";
  size_t i = at + 8;
  while (i < end && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n')) ++i;
  if (i >= end || text[i] != '=') return "";
  ++i;
  while (i < end && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n')) ++i;
  if (i >= end || (text[i] != '"' && text[i] != '\'')) return "";
  const size_t close = text.find(text[i], i + 1);
  return close < end ? std::string(text.substr(i + 1, close - i - 1)) : "";
}

bool IsNamespaceDeclaration(std::string_view name) {
  // libxml2 takes "xmlns::p", "xmlns:1" or "xmlns:" and a combining mark
  // for a plain attribute's name.
  if (name == "xmlns") return true;
  if (name.size() < 7 || name.substr(0, 6) != "xmlns:") return false;
  return IsNameStartChar(FirstCharacter(name.substr(6)));
}

bool DroppedByNamespaces(const std::pair<std::string, std::string>& declaration) {
  const std::string& name = declaration.first;
  const std::string& value = declaration.second;
  if (value == "http://www.w3.org/XML/1998/namespace" || value == "http://www.w3.org/2000/xmlns/") return true;
  return name != "xmlns" && (value.empty() || name == "xmlns:xml" || name == "xmlns:xmlns");
}

bool NormalisedByAttlist(xmlDocPtr doc, const std::string& element, const std::string& attribute,
                         const std::string& ours, const std::string& theirs) {
  const xmlAttributePtr declared = Declaration(doc, element, attribute);
  return declared && declared->atype != XML_ATTRIBUTE_CDATA && Collapsed(ours) == theirs;
}

bool DefaultedByAttlist(xmlDocPtr doc, const std::string& element, const std::string& attribute) {
  const xmlAttributePtr declared = Declaration(doc, element, attribute);
  return declared && declared->defaultValue && IsNamespaceDeclaration(attribute);
}

}  // namespace quarvel::fuzz
