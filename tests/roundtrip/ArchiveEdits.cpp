#include "roundtrip/ArchiveEdits.h"

#include <pugixml.hpp>

#include <array>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace quarvel::test {

namespace {

// Texts that no number, GUID or truth value reads (a string takes them as
// they are): letters, a second separator or sign, a prefix without digits,
// an exponent without one, far too many digits, a short GUID, a full-width
// digit, a sign apart from its digits.
constexpr std::array<std::string_view, 12> kUnreadable = {
    "abc", "1.2.3", "--1", "0x", "1e", "99999999999999999999999", "{1234}", "maybe", "1,5,", "$", "\xEF\xBC\x91",
    "- 1"};

// Every element below `node`, in document order.
void CollectElements(pugi::xml_node node, std::vector<pugi::xml_node>& out) {
  for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
    if (c.type() != pugi::node_element) continue;
    out.push_back(c);
    CollectElements(c, out);
  }
}

// The first text of an element that is more than white space between tags.
pugi::xml_node TextOf(pugi::xml_node element) {
  for (pugi::xml_node c = element.first_child(); c; c = c.next_sibling()) {
    if (c.type() != pugi::node_pcdata && c.type() != pugi::node_cdata) continue;
    if (std::string_view(c.value()).find_first_not_of(" \t\r\n") != std::string_view::npos) return c;
  }
  return {};
}

std::string Described(pugi::xml_node element) { return "<" + std::string(element.name()) + ">"; }

}  // namespace

EditedArchive EditArchive(Rng& rng, const std::string& archive) {
  pugi::xml_document doc;
  const unsigned parse = pugi::parse_default | pugi::parse_declaration | pugi::parse_ws_pcdata;
  if (!doc.load_buffer(archive.data(), archive.size(), parse))
    throw std::logic_error("the generated archive is not well-formed");
  // The edited text is written as UTF-8, whatever the declaration said.
  if (pugi::xml_node declaration = doc.first_child(); declaration.type() == pugi::node_declaration)
    if (pugi::xml_attribute encoding = declaration.attribute("encoding")) encoding.set_value("utf-8");

  EditedArchive edited;
  auto note = [&](const std::string& what) {
    edited.edits += (edited.count++ ? "; " : "") + what;
  };
  const uint32_t wanted = 1 + rng.Below(3);
  for (uint32_t i = 0; i < wanted; ++i) {
    // Collected again for each edit: an element left out takes its subtree along.
    std::vector<pugi::xml_node> elements;
    CollectElements(doc.document_element().child("xomObjects"), elements);
    std::vector<pugi::xml_node> with_text, with_attributes;
    for (pugi::xml_node e : elements) {
      if (TextOf(e)) with_text.push_back(e);
      if (e.first_attribute()) with_attributes.push_back(e);
    }
    // Mostly what is left out; most values unreadable to their type end the
    // run with an error, which says less about the conversion.
    const uint32_t kind = rng.Below(100);
    switch (kind < 25 ? 0 : kind < 55 ? 1 : kind < 75 ? 2 : kind < 88 ? 3 : 4) {
      case 0: {
        if (elements.empty()) break;
        pugi::xml_node e = rng.Pick(elements);
        note("left out " + Described(e));
        e.parent().remove_child(e);
        break;
      }
      case 1: {
        if (with_attributes.empty()) break;
        pugi::xml_node e = rng.Pick(with_attributes);
        std::vector<pugi::xml_attribute> attributes(e.attributes_begin(), e.attributes_end());
        pugi::xml_attribute a = rng.Pick(attributes);
        note("left out attribute " + std::string(a.name()) + " of " + Described(e));
        e.remove_attribute(a);
        break;
      }
      case 2: {
        if (with_text.empty()) break;
        pugi::xml_node e = rng.Pick(with_text);
        note("emptied the text of " + Described(e));
        TextOf(e).set_value("");
        break;
      }
      case 3: {
        if (with_text.empty()) break;
        pugi::xml_node e = rng.Pick(with_text);
        const std::string_view bad = rng.Pick(std::span<const std::string_view>(kUnreadable));
        note("wrote \"" + std::string(bad) + "\" as the text of " + Described(e));
        TextOf(e).set_value(std::string(bad).c_str());
        break;
      }
      default: {
        if (with_attributes.empty()) break;
        pugi::xml_node e = rng.Pick(with_attributes);
        std::vector<pugi::xml_attribute> attributes(e.attributes_begin(), e.attributes_end());
        pugi::xml_attribute a = rng.Pick(attributes);
        const std::string_view bad = rng.Pick(std::span<const std::string_view>(kUnreadable));
        note("wrote \"" + std::string(bad) + "\" into attribute " + std::string(a.name()) + " of " + Described(e));
        a.set_value(std::string(bad).c_str());
        break;
      }
    }
  }
  std::ostringstream text;
  doc.save(text, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
  edited.text = text.str();
  return edited;
}

}  // namespace quarvel::test
