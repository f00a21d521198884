// Quarvel's reading of XML against libxml2's, on any bytes as an archive or
// scheme file. Aborts, printing both sides, when they disagree:
//
//   1. The verdict. Quarvel: the text as UTF-8 (its own encoding detection,
//      XmlTextAsUtf8; an encoding it cannot convert is a refusal), then
//      the well-formedness check. libxml2: xmlReadMemory on the raw bytes
//      (its own encoding detection); a document back means well-formed.
//      Both must accept or both refuse; the one exception is a reference to
//      an entity other than the five predefined ones, which the check
//      refuses even when it is declared (it never expands one) and libxml2
//      takes, so such a refusal must point at such a reference.
//
//   2. The content of an accepted document. pugixml, with the archive
//      reader's flags, must build the tree libxml2 builds: the same elements
//      in the same order and with the same names, the same attributes in the
//      same order with the same values, and for each element the same
//      character data between its child elements (text and CDATA runs
//      joined; comments and processing instructions split nothing). The
//      DOCTYPE, comments and processing instructions are not compared.
//      Attribute values are read with tab, CR and LF turned into spaces, as
//      XML, libxml2 and the archive reader's flags do.
//
// Known differences are let through where they are found below, each
// narrowly: libxml2's namespace reading, the internal subset's ATTLIST
// declarations, the ways the encoding is found, and a blank that libxml2
// wants in the XML declaration only when it switches encodings.
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/valid.h>
#include <libxml/xmlerror.h>
#include <iconv.h>
#include <pugixml.hpp>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <cctype>
#include <climits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "encode/ArchiveReader.h"
#include "util/Errors.h"
#include "util/XmlCheck.h"
#include "util/XmlMarkup.h"
#include "util/XmlText.h"

using namespace quarvel;

namespace {

// The first error libxml2 reports, for the printout, and its code.
std::string g_libxml_error;
int g_libxml_first_code = 0;
// Whether any error was a repeated attribute name.
bool g_libxml_repeated_name = false;
// Whether any error was one about namespaces. Most come from the namespace
// domain; a name in a DOCTYPE declaration that is no QName ("p:1") comes
// from the parser's, with a namespace error code.
bool g_libxml_namespace_error = false;

bool IsNamespaceError(const xmlError& error) {
  return error.domain == XML_FROM_NAMESPACE ||
         (error.code >= XML_NS_ERR_XML_NAMESPACE && error.code <= XML_NS_ERR_COLON);
}

void KeepFirstError(void*, xmlErrorPtr error) {
  if (error && error->code == XML_ERR_ATTRIBUTE_REDEFINED) g_libxml_repeated_name = true;
  if (error && IsNamespaceError(*error)) g_libxml_namespace_error = true;
  if (g_libxml_error.empty() && error && error->message && error->level >= XML_ERR_ERROR) {
    g_libxml_error = "line " + std::to_string(error->line) + ": " + error->message;
    g_libxml_first_code = error->code;
    while (!g_libxml_error.empty() && g_libxml_error.back() == '\n') g_libxml_error.pop_back();
  }
}

std::string Printable(std::string_view bytes, size_t limit = 3000) {
  std::string out;
  for (size_t i = 0; i < bytes.size() && i < limit; ++i) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  if (bytes.size() > limit) out += "...";
  return out;
}

std::string_view Bytes(const uint8_t* data, size_t size) {
  return std::string_view(reinterpret_cast<const char*>(data), size);
}

[[noreturn]] void Disagree(std::string_view input, const std::string& what, const std::string& quarvel,
                           const std::string& libxml) {
  std::fprintf(stderr,
               "\n=== Quarvel and libxml2 disagree: %s\n"
               "input (%zu bytes): \"%s\"\n"
               "Quarvel: %s\n"
               "libxml2: %s\n",
               what.c_str(), input.size(), Printable(input).c_str(), Printable(quarvel).c_str(),
               Printable(libxml).c_str());
  std::abort();
}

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

// ---- Encodings -----------------------------------------------------------------

// The encoding name of the XML declaration at the start of `text`, "" when
// it names none.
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

// Whether iconv knows `name` once it is compared as ICU compares names:
// everything but letters and digits taken out, and a zero that starts a run
// of digits too ("IS-O08859-1" is "ISO88591"); `name` must change by it.
bool IconvKnowsLoosely(const std::string& name) {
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

// libxml2 reading namespaces drops a declaration it finds wrong (xmlns:p="")
// before it looks for a repeated attribute name, so it takes
// <a xmlns:p="u" xmlns:p=""/>; read without namespaces, as Quarvel reads,
// it refuses the repeated name as XML wants.
bool DuplicateHiddenByNamespaces(std::string_view input) {
  g_libxml_error.clear();
  g_libxml_repeated_name = false;
  xmlDocPtr plain = xmlReadMemory(input.data(), static_cast<int>(input.size()), "fuzz.xml", nullptr,
                                  XML_PARSE_HUGE | XML_PARSE_NONET | XML_PARSE_SAX1);
  xmlFreeDoc(plain);
  return !plain && g_libxml_repeated_name;
}

// libxml2 reads namespaces, and refuses some names that XML without them
// allows, as Quarvel reads it: its QName parser gives up on "p:a:1" and
// loses its way. (Its SAX1 mode still splits names at colons.) So the text
// is read once more with every colon turned into "\u0101", a letter that
// may stand wherever a colon may in a name and means nothing elsewhere: a
// refusal that goes away was one of the namespace reading only.
bool RefusedForNamespacesOnly(std::string_view utf8_text) {
  std::string plain;
  plain.reserve(utf8_text.size() + utf8_text.size() / 8);
  for (char c : utf8_text) {
    if (c == ':')
      plain += "\xC4\x81";
    else
      plain += c;
  }
  xmlDocPtr doc = xmlReadMemory(plain.data(), static_cast<int>(plain.size()), "fuzz.xml", "UTF-8",
                                XML_PARSE_HUGE | XML_PARSE_NONET | XML_PARSE_IGNORE_ENC);
  xmlFreeDoc(doc);
  return doc != nullptr;
}

// libxml2 wants a blank between the XML declaration's encoding and
// standalone only while it switches to the declared encoding: it refuses
// encoding="latin1"standalone="yes" and takes encoding="UTF-8"standalone="yes".
// Quarvel checks every text as UTF-8 and gets the second verdict. Let
// through when libxml2 also takes the decoded text read as UTF-8.
bool BlankBeforeStandaloneOnly(const std::string& utf8_text) {
  if (g_libxml_first_code != XML_ERR_SPACE_REQUIRED || utf8_text.rfind("<?xml", 0) != 0) return false;
  const std::string_view declaration = std::string_view(utf8_text).substr(0, utf8_text.find("?>"));
  if (declaration.find("\"standalone") == std::string_view::npos &&
      declaration.find("'standalone") == std::string_view::npos)
    return false;
  xmlDocPtr doc = xmlReadMemory(utf8_text.data(), static_cast<int>(utf8_text.size()), "fuzz.xml", "UTF-8",
                                XML_PARSE_HUGE | XML_PARSE_NONET | XML_PARSE_IGNORE_ENC);
  xmlFreeDoc(doc);
  return doc != nullptr;
}

bool DanglingCodeUnitOnly(const uint8_t* data, size_t size) {
  size_t bom_size = 0;
  const std::string detected = DetectXmlEncoding(data, size, bom_size);
  const size_t unit = detected.rfind("UTF-16", 0) == 0 ? 2 : detected.rfind("UTF-32", 0) == 0 ? 4 : 0;
  if (unit == 0 || (size - bom_size) % unit == 0) return false;
  const size_t whole = size - (size - bom_size) % unit;
  xmlDocPtr cut = xmlReadMemory(reinterpret_cast<const char*>(data), static_cast<int>(whole), "fuzz.xml", nullptr,
                                XML_PARSE_HUGE | XML_PARSE_NONET);
  xmlFreeDoc(cut);
  return cut != nullptr;
}

// UTF-16 or UTF-32 text with code units that are not valid (a lone
// surrogate, say) after everything libxml2 needs: libxml2 stops decoding
// there without a word, Quarvel refuses the bytes as XML asks. Let through
// when libxml2 also takes the text cut before the first invalid unit.
bool InvalidUnitsLibxml2Skips(const uint8_t* data, size_t size) {
  size_t bom_size = 0;
  const std::string detected = DetectXmlEncoding(data, size, bom_size);
  if (detected.rfind("UTF-16", 0) != 0 && detected.rfind("UTF-32", 0) != 0) return false;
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
  xmlDocPtr cut = xmlReadMemory(reinterpret_cast<const char*>(data), static_cast<int>(valid), "fuzz.xml", nullptr,
                                XML_PARSE_HUGE | XML_PARSE_NONET);
  xmlFreeDoc(cut);
  return cut != nullptr;
}

// A known difference in how the encoding is found, a deliberate choice of
// the reader that libxml2 does not share: a byte-order mark (UTF-8, UTF-16,
// UTF-32) or, without one, the shape of "<?" in UTF-16 or UTF-32 decides,
// and a declaration naming another encoding is not heeded; libxml2 refuses
// a name it does not know, and switches to one it knows mid-text (reading a
// UTF-8 text with a mark as ISO-8859-1, say). For it, libxml2's reference
// is its reading of the text Quarvel decoded, the declared name ignored.
// Returns which it is, or nullptr.
const char* KnownEncodingDifference(const uint8_t* data, size_t size, const std::string& text) {
  size_t bom_size = 0;
  const std::string detected = DetectXmlEncoding(data, size, bom_size);
  const std::string declared = DeclaredEncodingName(text);
  if (declared.empty()) return nullptr;
  const bool wide = detected.rfind("UTF-16", 0) == 0 || detected.rfind("UTF-32", 0) == 0;
  if (bom_size > 0 || wide) return "encoding from the byte-order mark or shape, another one declared";
  return nullptr;
}

// ---- The trees ---------------------------------------------------------------

std::string Str(const xmlChar* s) { return s ? reinterpret_cast<const char*>(s) : ""; }

std::string QualifiedName(const xmlNs* ns, const xmlChar* name) {
  std::string out;
  if (ns && ns->prefix) out = Str(ns->prefix) + ":";
  return out + Str(name);
}

std::string Content(xmlNodePtr node) {
  xmlChar* content = xmlNodeGetContent(node);
  std::string out = Str(content);
  xmlFree(content);
  return out;
}

using Attributes = std::vector<std::pair<std::string, std::string>>;

// Whether `c` may start an XML name (and so a prefix): XML 1.0's
// NameStartChar without the colon.
bool IsNameStartChar(uint32_t c) {
  return (c >= 'A' && c <= 'Z') || c == '_' || (c >= 'a' && c <= 'z') || (c >= 0xC0 && c <= 0xD6) ||
         (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
         (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
         (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
         (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

// The first character of well-formed UTF-8 `s` (not empty).
uint32_t FirstCharacter(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const size_t length = p[0] < 0x80 ? 1 : p[0] < 0xE0 ? 2 : p[0] < 0xF0 ? 3 : 4;
  if (s.size() < length) return p[0];
  uint32_t c = length == 1 ? p[0] : p[0] & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) c = c << 6 | (p[i] & 0x3F);
  return c;
}

// "xmlns", or "xmlns:" and a name that can be a prefix (libxml2 takes
// "xmlns::p", "xmlns:1" or "xmlns:" and a combining mark for a plain
// attribute's name).
bool IsNamespaceDeclaration(std::string_view name) {
  if (name == "xmlns") return true;
  if (name.size() < 7 || name.substr(0, 6) != "xmlns:") return false;
  return IsNameStartChar(FirstCharacter(name.substr(6)));
}

// libxml2 keeps namespace declarations apart from the attributes; they are
// compared apart on both sides (the order among each kind is kept).
void LibxmlAttributes(xmlNodePtr element, Attributes& declarations, Attributes& attributes) {
  // Without entity substitution libxml2 keeps an '&' of an attribute value
  // as "&#38;" until the tree is built; a namespace name keeps it so.
  for (const xmlNs* ns = element->nsDef; ns; ns = ns->next) {
    std::string href = Str(ns->href);
    for (size_t at = href.find("&#38;"); at != std::string::npos; at = href.find("&#38;", at + 1))
      href.replace(at, 5, "&");
    declarations.emplace_back(ns->prefix ? "xmlns:" + Str(ns->prefix) : "xmlns", href);
  }
  for (xmlAttrPtr a = element->properties; a; a = a->next)
    attributes.emplace_back(QualifiedName(a->ns, a->name), Content(reinterpret_cast<xmlNodePtr>(a)));
}

void PugiAttributes(pugi::xml_node element, Attributes& declarations, Attributes& attributes) {
  for (pugi::xml_attribute a : element.attributes())
    (IsNamespaceDeclaration(a.name()) ? declarations : attributes).emplace_back(a.name(), a.value());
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

// Attribute lists compare equal in names, order and values, but for what
// only a reader of the internal subset's ATTLIST declarations does (which
// libxml2 is and the archive reader is not): a value of a declared type
// other than CDATA is space-normalised, and a namespace declaration with a
// declared default is there when the element lacks it. Both are known
// differences, so they are let through.
// Namespace declarations that libxml2's tree leaves out, after an error
// about namespaces (which, unlike Quarvel, it reads; such an error is no
// well-formedness fault): an empty name for a prefix, a declaration of the
// xml or xmlns prefix, or a binding to either's reserved name.
bool DroppedByNamespaces(const std::pair<std::string, std::string>& declaration) {
  const std::string& name = declaration.first;
  const std::string& value = declaration.second;
  if (value == "http://www.w3.org/XML/1998/namespace" || value == "http://www.w3.org/2000/xmlns/") return true;
  return name != "xmlns" && (value.empty() || name == "xmlns:xml" || name == "xmlns:xmlns");
}

bool SameAttributes(xmlDocPtr doc, const std::string& element, Attributes ours, const Attributes& libxml,
                    bool declarations) {
  if (declarations) std::erase_if(ours, DroppedByNamespaces);
  size_t i = 0;
  for (const auto& theirs : libxml) {
    if (i < ours.size() && ours[i].first == theirs.first) {
      const auto& mine = ours[i++];
      if (mine.second == theirs.second) continue;
      const xmlAttributePtr declared = Declaration(doc, element, theirs.first);
      if (declared && declared->atype != XML_ATTRIBUTE_CDATA && Collapsed(mine.second) == theirs.second) continue;
      return false;
    }
    const xmlAttributePtr declared = Declaration(doc, element, theirs.first);
    const bool defaulted = declared && declared->defaultValue && IsNamespaceDeclaration(theirs.first) &&
                           std::none_of(ours.begin(), ours.end(),
                                        [&theirs](const auto& mine) { return mine.first == theirs.first; });
    if (!defaulted) return false;
  }
  return i == ours.size();
}

// The character data before the first child element, between each two and
// after the last.
std::vector<std::string> LibxmlRuns(std::string_view input, xmlNodePtr element) {
  std::vector<std::string> runs(1);
  for (xmlNodePtr c = element->children; c; c = c->next) {
    switch (c->type) {
      case XML_ELEMENT_NODE:
        runs.emplace_back();
        break;
      case XML_TEXT_NODE:
      case XML_CDATA_SECTION_NODE:
        runs.back() += Str(c->content);
        break;
      case XML_ENTITY_REF_NODE:
        Disagree(input, "an entity reference in an accepted document", "accepted",
                 "reference to &" + Str(c->name) + ";");
      default:
        break;  // comments, processing instructions
    }
  }
  return runs;
}

std::vector<std::string> PugiRuns(pugi::xml_node element) {
  // parse_embed_pcdata keeps text that comes before any child in the
  // element itself.
  std::vector<std::string> runs(1, element.value());
  for (pugi::xml_node c = element.first_child(); c; c = c.next_sibling()) {
    if (c.type() == pugi::node_element)
      runs.emplace_back();
    else if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata)
      runs.back() += c.value();
  }
  return runs;
}

std::string Show(const Attributes& list) {
  std::string out;
  for (const auto& item : list) out += " " + item.first + "=\"" + item.second + "\"";
  return out.empty() ? "(none)" : out;
}

std::string Show(const std::vector<std::string>& runs) {
  std::string out;
  for (size_t i = 0; i < runs.size(); ++i) out += (i ? " | \"" : "\"") + runs[i] + "\"";
  return out;
}

void CompareTrees(std::string_view input, pugi::xml_node pugi_root, xmlNodePtr libxml_root) {
  std::vector<std::pair<pugi::xml_node, xmlNodePtr>> pending{{pugi_root, libxml_root}};
  while (!pending.empty()) {
    const pugi::xml_node p = pending.back().first;
    const xmlNodePtr x = pending.back().second;
    pending.pop_back();
    const std::string name = QualifiedName(x->ns, x->name);
    if (name != p.name()) Disagree(input, "element name", p.name(), name);

    Attributes p_declarations, p_attributes, x_declarations, x_attributes;
    PugiAttributes(p, p_declarations, p_attributes);
    LibxmlAttributes(x, x_declarations, x_attributes);
    if (!SameAttributes(x->doc, name, p_attributes, x_attributes, false))
      Disagree(input, "attributes of <" + name + ">", Show(p_attributes), Show(x_attributes));
    if (!SameAttributes(x->doc, name, p_declarations, x_declarations, true))
      Disagree(input, "namespace declarations of <" + name + ">", Show(p_declarations), Show(x_declarations));

    const std::vector<std::string> p_runs = PugiRuns(p), x_runs = LibxmlRuns(input, x);
    if (p_runs != x_runs) Disagree(input, "character data of <" + name + ">", Show(p_runs), Show(x_runs));

    // The children, pushed last first so that they are compared in order.
    std::vector<std::pair<pugi::xml_node, xmlNodePtr>> children;
    pugi::xml_node pc = p.first_child();
    for (xmlNodePtr xc = x->children; xc; xc = xc->next) {
      if (xc->type != XML_ELEMENT_NODE) continue;
      while (pc && pc.type() != pugi::node_element) pc = pc.next_sibling();
      if (!pc) Disagree(input, "children of <" + name + ">", "fewer elements", "element <" + Str(xc->name) + ">");
      children.emplace_back(pc, xc);
      pc = pc.next_sibling();
    }
    while (pc && pc.type() != pugi::node_element) pc = pc.next_sibling();
    if (pc) Disagree(input, "children of <" + name + ">", std::string("element <") + pc.name() + ">", "fewer elements");
    for (auto it = children.rbegin(); it != children.rend(); ++it) pending.push_back(*it);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  xmlInitParser();
  xmlSetStructuredErrorFunc(nullptr, KeepFirstError);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > INT_MAX) return 0;
  const std::string_view input = Bytes(data, size);
  // The kind only words the messages; both are read alike.
  const XmlDocumentKind kind = size % 2 ? XmlDocumentKind::Scheme : XmlDocumentKind::Archive;

  // Quarvel's verdict.
  std::optional<std::string> text;
  std::string quarvel_verdict = "accepted";
  std::optional<XmlFault> fault;
  try {
    text = XmlTextAsUtf8("fuzz.xml", data, size);
  } catch (const IoError& e) {
    quarvel_verdict = std::string("refused its encoding: ") + e.what();
  }
  if (text) {
    fault = CheckXml(*text, kind);
    if (fault) quarvel_verdict = "refused at byte " + std::to_string(fault->offset) + ": " + fault->what;
  }
  const bool quarvel_accepts = text && !fault;

  // libxml2's, of the raw bytes.
  g_libxml_error.clear();
  g_libxml_first_code = 0;
  g_libxml_namespace_error = false;
  xmlDocPtr doc = xmlReadMemory(reinterpret_cast<const char*>(data), static_cast<int>(size), "fuzz.xml", nullptr,
                                XML_PARSE_HUGE | XML_PARSE_NONET);
  std::string libxml_verdict = doc ? "accepted" : "refused: " + g_libxml_error;
  // (The decoded text is read again, so this holds whatever the encoding.)
  if (!doc && quarvel_accepts && g_libxml_namespace_error && RefusedForNamespacesOnly(*text)) return 0;
  if (!doc && quarvel_accepts && BlankBeforeStandaloneOnly(*text)) return 0;

  // For a known difference in finding the encoding, libxml2's reading of the
  // text Quarvel decoded is the reference instead, for the verdict when the
  // raw one disagrees, and for the tree.
  const char* known = text ? KnownEncodingDifference(data, size, *text) : nullptr;
  if (known && (quarvel_accepts != (doc != nullptr) || doc)) {
    xmlFreeDoc(doc);
    g_libxml_error.clear();
    doc = xmlReadMemory(text->data(), static_cast<int>(text->size()), "fuzz.xml", "UTF-8",
                        XML_PARSE_HUGE | XML_PARSE_NONET | XML_PARSE_IGNORE_ENC);
    libxml_verdict = (doc ? "accepted" : "refused: " + g_libxml_error) + " (Quarvel's UTF-8 text: " + known + ")";
  }

  // A known difference in the names of encodings: Debian's libxml2 finds
  // them through ICU, which ignores every character but letters and digits
  // ("IS-O8859-1", "utf8-"); the system's iconv, which converts archives,
  // wants them written as it knows them.
  if (!text && doc && IconvKnowsLoosely(DeclaredEncodingName(input))) {
    xmlFreeDoc(doc);
    return 0;
  }

  // UTF-16 or UTF-32 text that ends in part of a code unit, or holds units
  // that are not valid after all libxml2 reads: Quarvel refuses the bytes,
  // libxml2 drops them without a word. Let through when libxml2 also takes
  // the text without them.
  if (!text && doc && (DanglingCodeUnitOnly(data, size) || InvalidUnitsLibxml2Skips(data, size))) {
    xmlFreeDoc(doc);
    return 0;
  }

  // libxml2 takes a zero byte after the root element for the end of the
  // text; XML allows U+0000 nowhere, and Quarvel refuses it.
  if (doc && fault && fault->what == "the character U+0000 is not allowed in XML" && fault->offset < text->size() &&
      (*text)[fault->offset] == '\0') {
    xmlFreeDoc(doc);
    return 0;
  }

  if (quarvel_accepts != (doc != nullptr)) {
    const bool entity_refusal =
        doc && fault && IsEntityFault(*fault) && IsNonPredefinedEntityReference(*text, fault->offset);
    if (!entity_refusal && !(doc && DuplicateHiddenByNamespaces(input)))
      Disagree(input, "verdict", quarvel_verdict, libxml_verdict);
  }

  if (quarvel_accepts && doc) {
    // The archive reader's flags, with whitespace-only text kept so that
    // both sides have the same text. pugixml never sees a DOCTYPE: the
    // reader parses object elements alone, and a scheme's DOCTYPE is
    // blanked out first.
    std::string blanked = *text;
    BlankDoctype(blanked);
    pugi::xml_document tree;
    const pugi::xml_parse_result result =
        tree.load_buffer(blanked.data(), blanked.size(),
                         kArchiveParseFlags | pugi::parse_ws_pcdata, pugi::encoding_utf8);
    if (!result)
      Disagree(input, "pugixml cannot parse the accepted text",
               "pugixml: " + std::string(result.description()) + " at byte " + std::to_string(result.offset),
               "accepted");
    CompareTrees(input, tree.document_element(), xmlDocGetRootElement(doc));
  }
  xmlFreeDoc(doc);
  return 0;
}
