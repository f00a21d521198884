// The known differences between Quarvel's reading of XML and libxml2's own,
// which fuzz_xml_form lets through, each as narrowly as it can be told. Each
// has a test of its own (tests/fuzz/KnownLibxml2DifferencesTest.cpp) that
// shows the difference on a small text: should a libxml2 release change
// its reading, the test names the difference that went away.
//
// Quarvel reads an archive or scheme as a SAX1 parser without namespaces
// over UTF-8 text (any other encoding is converted first, by its own
// detection), and refuses every entity but the five predefined ones;
// libxml2's reference reading, xmlReadMemory, reads namespaces, finds the
// encoding its own way, and expands what a DOCTYPE declares.
#pragma once

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "xml/XmlCheck.h"

namespace quarvel::fuzz {

// What libxml2 reported while it read one text.
struct LibxmlErrors {
  std::string first;       // the first error, with its line, for the printout
  int first_code = 0;      // and its code
  bool repeated_name = false;    // any error was a repeated attribute name
  bool namespace_error = false;  // any error was one about namespaces
};

// libxml2's reading of `bytes` with xmlReadMemory: `encoding` (nullptr: its
// own detection) and `options`, its errors collected in `errors`. The
// caller frees the document (nullptr when refused).
xmlDocPtr LibxmlRead(std::string_view bytes, const char* encoding, int options, LibxmlErrors& errors);

// ---- The verdict ---------------------------------------------------------------

// A refusal by Quarvel that points at a reference to an entity other than
// the five predefined ones, which libxml2 expands when it is declared.
bool IsDeclaredEntityRefusal(const XmlFault& fault, std::string_view text);

// A zero byte after the root element: libxml2 takes it for the end of the
// text, Quarvel refuses U+0000 as XML does.
bool IsZeroByteLibxml2Ends(const XmlFault& fault, std::string_view text);

// libxml2 reading namespaces drops a declaration it finds wrong
// (xmlns:p="") before it looks for a repeated attribute name, so it takes
// <a xmlns:p="u" xmlns:p=""/>, which Quarvel refuses.
bool DuplicateHiddenByNamespaces(std::string_view input);

// libxml2 refused the decoded text only for its namespace reading (its QName
// parser gives up on names such as "p:a:1", which XML allows).
bool RefusedForNamespacesOnly(std::string_view utf8_text);

// libxml2 wants a blank between the XML declaration's encoding and
// standalone only while it switches to the declared encoding.
bool BlankBeforeStandaloneOnly(int libxml_first_code, std::string_view utf8_text);

// UTF-16 or UTF-32 text that ends in part of a code unit, or holds units
// that are not valid after everything libxml2 needs: Quarvel refuses the
// bytes, libxml2 drops them without a word.
bool DanglingCodeUnitOnly(const uint8_t* data, size_t size);
bool InvalidUnitsLibxml2Skips(const uint8_t* data, size_t size);

// An encoding name that libxml2 finds through ICU, which ignores everything
// but letters and digits ("IS-O8859-1"), and the system's iconv knows only
// as written ("ISO8859-1").
bool IconvKnowsLoosely(const std::string& name);

// The encoding Quarvel takes from a byte-order mark or the shape of "<?",
// with a declaration naming another one, which libxml2 heeds: which case it
// is, or nullptr. For it, libxml2's reading of the text Quarvel decoded is
// the reference.
const char* KnownEncodingDifference(const uint8_t* data, size_t size, std::string_view utf8_text);

// The encoding name the XML declaration at the start of `text` gives, ""
// when it names none.
std::string DeclaredEncodingName(std::string_view text);

// ---- The tree -------------------------------------------------------------------

// "xmlns", or "xmlns:" and a name that can be a prefix.
bool IsNamespaceDeclaration(std::string_view name);

// A namespace declaration that libxml2's tree leaves out, after an error
// about namespaces: an empty name for a prefix, a declaration of the xml or
// xmlns prefix, or a binding to either's reserved name.
bool DroppedByNamespaces(const std::pair<std::string, std::string>& declaration);

// What only a reader of the internal subset's ATTLIST declarations does,
// which libxml2 is and Quarvel is not: a value of a declared type other
// than CDATA is space-normalised (`ours` as written, `theirs` as libxml2
// gives it), and a namespace declaration with a declared default is there
// when the element lacks it.
bool NormalisedByAttlist(xmlDocPtr doc, const std::string& element, const std::string& attribute,
                         const std::string& ours, const std::string& theirs);
bool DefaultedByAttlist(xmlDocPtr doc, const std::string& element, const std::string& attribute);

}  // namespace quarvel::fuzz
