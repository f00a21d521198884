// The scheme: any XML document is indexed, and every element name is looked
// up as a type with its flattened field list.
#include <pugixml.hpp>

#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "scheme/Scheme.h"
#include "xom/Xom.h"

using namespace quarvel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  pugi::xml_document document;
  if (!document.load_buffer(data, size)) return 0;
  Scheme scheme(document.document_element());
  TXom doc;
  doc.AddType(XomTypeEntry::Make("XNode", 2, {}));
  size_t visited = 0;
  // Walk all elements without recursion (the document may be deep).
  pugi::xml_node node = document.document_element();
  while (node && visited < 10000) {
    ++visited;
    if (const SchemeType* type = scheme.FindSchemeType(node.name())) {
      for (const Field* f : type->fields) (void)FieldApplies(*f, doc);
    }
    (void)scheme.ResolveTypeName(node.name());
    if (node.first_child()) {
      node = node.first_child();
      continue;
    }
    while (node && !node.next_sibling()) node = node.parent();
    if (node) node = node.next_sibling();
  }
  return 0;
}
