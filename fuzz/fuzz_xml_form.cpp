// Quarvel's reading of XML against libxml2's, on any bytes as an archive or
// scheme file. Aborts, printing both sides, when they disagree:
//
//   1. The verdict. Quarvel: the text as UTF-8 (its own encoding detection,
//      ArchiveTextAsUtf8; an encoding it cannot convert is a refusal), then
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
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/valid.h>
#include <libxml/xmlerror.h>
#include <pugixml.hpp>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <climits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "encode/ArchiveReader.h"
#include "util/Errors.h"
#include "util/XmlCheck.h"

using namespace quarvel;

namespace {

// The first error libxml2 reports, for the printout.
std::string g_libxml_error;

void KeepFirstError(void*, xmlErrorPtr error) {
  if (g_libxml_error.empty() && error && error->message) {
    g_libxml_error = "line " + std::to_string(error->line) + ": " + error->message;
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

bool IsNamespaceDeclaration(std::string_view name) {
  return name == "xmlns" || name.substr(0, 6) == "xmlns:";
}

// libxml2 keeps namespace declarations apart from the attributes; they are
// compared apart on both sides (the order among each kind is kept).
void LibxmlAttributes(xmlNodePtr element, Attributes& declarations, Attributes& attributes) {
  for (const xmlNs* ns = element->nsDef; ns; ns = ns->next)
    declarations.emplace_back(ns->prefix ? "xmlns:" + Str(ns->prefix) : "xmlns", Str(ns->href));
  for (xmlAttrPtr a = element->properties; a; a = a->next)
    attributes.emplace_back(QualifiedName(a->ns, a->name), Content(reinterpret_cast<xmlNodePtr>(a)));
}

void PugiAttributes(pugi::xml_node element, Attributes& declarations, Attributes& attributes) {
  for (pugi::xml_attribute a : element.attributes())
    (IsNamespaceDeclaration(a.name()) ? declarations : attributes).emplace_back(a.name(), a.value());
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
    if (p_attributes != x_attributes)
      Disagree(input, "attributes of <" + name + ">", Show(p_attributes), Show(x_attributes));
    if (p_declarations != x_declarations)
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
    text = ArchiveTextAsUtf8("fuzz.xml", data, size);
  } catch (const IoError& e) {
    quarvel_verdict = std::string("refused its encoding: ") + e.what();
  }
  if (text) {
    fault = CheckXml(*text, kind);
    if (fault) quarvel_verdict = "refused at byte " + std::to_string(fault->offset) + ": " + fault->what;
  }
  const bool quarvel_accepts = text && !fault;

  // libxml2's.
  g_libxml_error.clear();
  xmlDocPtr doc = xmlReadMemory(reinterpret_cast<const char*>(data), static_cast<int>(size), "fuzz.xml", nullptr,
                                XML_PARSE_HUGE | XML_PARSE_NONET);
  const std::string libxml_verdict = doc ? "accepted" : "refused: " + g_libxml_error;

  if (quarvel_accepts != (doc != nullptr)) {
    const bool entity_refusal =
        doc && fault && IsEntityFault(*fault) && IsNonPredefinedEntityReference(*text, fault->offset);
    if (!entity_refusal) Disagree(input, "verdict", quarvel_verdict, libxml_verdict);
  }

  if (quarvel_accepts && doc) {
    // The archive reader's flags, with whitespace-only text kept so that
    // both sides have the same text, and with attribute values normalised
    // as XML wants (literal tab, CR and LF become spaces), which libxml2
    // does and the reader's flags do not.
    pugi::xml_document tree;
    const pugi::xml_parse_result result =
        tree.load_buffer(text->data(), text->size(),
                         kArchiveParseFlags | pugi::parse_ws_pcdata | pugi::parse_wconv_attribute,
                         pugi::encoding_utf8);
    if (!result)
      Disagree(input, "pugixml cannot parse the accepted text",
               "pugixml: " + std::string(result.description()) + " at byte " + std::to_string(result.offset),
               "accepted");
    CompareTrees(input, tree.document_element(), xmlDocGetRootElement(doc));
  }
  xmlFreeDoc(doc);
  return 0;
}
