// Naming the place of a byte of a XOM file, as the Verify line does, on a
// hand-made file decoded with a field trace.
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <string>

#include "decode/ObjectDecoder.h"
#include "decode/XmlArchive.h"
#include "frontend/Verify.h"
#include "scheme/Scheme.h"
#include "support/SchemeTexts.h"
#include "support/XomBuilder.h"
#include "util/Diagnostics.h"
#include "xom/Xom.h"

namespace quarvel {
namespace {

const std::string kScheme = test::SchemeText({test::XNodeType('1')});

TEST(VerifyPlace, NamesEachPartOfTheFile) {
  // One type and no texts: the first container starts at byte 177. The root
  // (177..185) refers to container 2 (186..195), which holds one byte more
  // than its fields.
  const std::vector<uint8_t> bytes = test::XomBuilder()
                                         .Type("XNode", 1, 2)
                                         .Ctnr({0x00, 0x02})
                                         .Ctnr({0x00, 0x00, 0xEE})
                                         .Bytes();
  pugi::xml_document scheme_document;
  ASSERT_TRUE(scheme_document.load_string(kScheme.c_str()));
  const Scheme scheme(scheme_document.document_element());
  CollectedDiagnostics diagnostics;
  TXom doc;
  doc.LoadXomBytes(bytes, Game::WUM, diagnostics);
  FieldTrace trace;
  DecodeOptions options;
  options.trace = &trace;
  const std::string traced = BuildXmlArchive(doc, scheme, options, diagnostics).Joined();
  ASSERT_EQ(doc.FileSize, 196u);
  {
    // The trace leaves the archive as it is.
    TXom untraced;
    untraced.LoadXomBytes(bytes, Game::WUM, diagnostics);
    EXPECT_EQ(BuildXmlArchive(untraced, scheme, DecodeOptions{}, diagnostics).Joined(), traced);
  }

  const struct {
    uint64_t offset;
    const char* place;
  } cases[] = {
      {0, "type table"},     {95, "type table"},    // header, GUID of the type record
      {159, "type table"},                          // the SCHM block
      {160, "string table"}, {176, "string table"},  // "STRS", the data area's zero byte
      {177, "container 1 XNode (id \"id-0\"), CTNR"},
      {181, "container 1 XNode (id \"id-0\"), container header"},
      {183, "container 1 XNode (id \"id-0\"), container header"},
      {184, "container 1 XNode (id \"id-0\"), Items"},
      {185, "container 1 XNode (id \"id-0\"), Next"},
      {189, "container 2 XNode (id \"id-1\"), CTNR"},
      {194, "container 2 XNode (id \"id-1\"), Next"},
      {195, "container 2 XNode (id \"id-1\"), end of container"},
      {196, "end of file"},
  };
  for (const auto& c : cases) EXPECT_EQ(PlaceOfByte(doc, scheme, trace, c.offset), c.place) << "byte " << c.offset;
}

}  // namespace
}  // namespace quarvel
