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
//   3. The outline. The check that outlines an archive as it reads it (in a
//      batch) gives the same verdict as the check alone, and on an accepted
//      text the same outline as the light scan (beside the check of a
//      single run): the same root, "xomTypes", "xomObjects" and objects.
//
// Known differences are let through, each narrowly: libxml2's namespace
// reading, the internal subset's ATTLIST declarations, the ways the encoding
// is found, and a blank that libxml2 wants in the XML declaration only when
// it switches encodings. They are listed, each with a test, in
// KnownLibxml2Differences.h.
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <pugixml.hpp>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <climits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "KnownLibxml2Differences.h"
#include "encode/ArchiveOutline.h"
#include "encode/ArchiveReader.h"
#include "util/Errors.h"
#include "xml/XmlCheck.h"
#include "xml/XmlMarkup.h"
#include "xml/XmlText.h"

using namespace quarvel;
using namespace quarvel::fuzz;

namespace {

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

// ---- The outline -------------------------------------------------------------

std::string SpanText(const std::optional<ElementSpan>& span) {
  if (!span) return "none";
  return std::to_string(span->begin) + "-" + std::to_string(span->head_end) + "-" + std::to_string(span->end);
}

std::string OutlineText(const ArchiveOutline& outline) {
  std::string out = std::string(outline.complete ? "complete" : "incomplete") + ", root " + SpanText(outline.root) +
                    ", types " + SpanText(outline.types) + ", objects " + SpanText(outline.objects) + ":";
  for (const ElementSpan& span : outline.object_elements) out += " " + SpanText(span);
  return out;
}

void CompareOutlines(std::string_view input, const std::string& text, const std::optional<XmlFault>& fault,
                     XmlDocumentKind kind) {
  OutlineBuilder builder;
  const std::optional<XmlFault> outlined = CheckXml(text, kind, builder);
  const auto verdict = [](const std::optional<XmlFault>& f) {
    return f ? "refused at byte " + std::to_string(f->offset) + ": " + f->what : std::string("accepted");
  };
  if (verdict(outlined) != verdict(fault))
    Disagree(input, "the check that outlines gives another verdict", verdict(outlined), verdict(fault));
  if (fault) return;
  const std::string checked = OutlineText(builder.Take(true));
  const std::string scanned = OutlineText(OutlineArchive(text));
  if (checked != scanned) Disagree(input, "the outlines (Quarvel: the check's; libxml2: the scan's)", checked, scanned);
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

// Attribute lists compare equal in names, order and values, but for what
// only a reader of the internal subset's ATTLIST declarations does, and
// for the namespace declarations libxml2 drops.
bool SameAttributes(xmlDocPtr doc, const std::string& element, Attributes ours, const Attributes& libxml,
                    bool declarations) {
  if (declarations) std::erase_if(ours, DroppedByNamespaces);
  size_t i = 0;
  for (const auto& theirs : libxml) {
    if (i < ours.size() && ours[i].first == theirs.first) {
      const auto& mine = ours[i++];
      if (mine.second == theirs.second) continue;
      if (NormalisedByAttlist(doc, element, theirs.first, mine.second, theirs.second)) continue;
      return false;
    }
    const bool defaulted = DefaultedByAttlist(doc, element, theirs.first) &&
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
    CompareOutlines(input, *text, fault, kind);
  }
  const bool quarvel_accepts = text && !fault;

  // libxml2's, of the raw bytes.
  LibxmlErrors raw;
  xmlDocPtr doc = LibxmlRead(input, nullptr, XML_PARSE_HUGE | XML_PARSE_NONET, raw);
  std::string libxml_verdict = doc ? "accepted" : "refused: " + raw.first;
  // (The decoded text is read again, so this holds whatever the encoding.)
  if (!doc && quarvel_accepts && raw.namespace_error && RefusedForNamespacesOnly(*text)) return 0;
  if (!doc && quarvel_accepts && BlankBeforeStandaloneOnly(raw.first_code, *text)) return 0;

  // For a known difference in finding the encoding, libxml2's reading of the
  // text Quarvel decoded is the reference instead, for the verdict when the
  // raw one disagrees, and for the tree.
  const char* known = text ? KnownEncodingDifference(data, size, *text) : nullptr;
  if (known && (quarvel_accepts != (doc != nullptr) || doc)) {
    xmlFreeDoc(doc);
    LibxmlErrors decoded;
    doc = LibxmlRead(*text, "UTF-8", XML_PARSE_HUGE | XML_PARSE_NONET | XML_PARSE_IGNORE_ENC, decoded);
    libxml_verdict = (doc ? "accepted" : "refused: " + decoded.first) + " (Quarvel's UTF-8 text: " + known + ")";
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
  if (doc && fault && IsZeroByteLibxml2Ends(*fault, *text)) {
    xmlFreeDoc(doc);
    return 0;
  }

  if (quarvel_accepts != (doc != nullptr)) {
    const bool entity_refusal = doc && fault && IsDeclaredEntityRefusal(*fault, *text);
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
