// The GUID list of a XOM file's type table.
#include <gtest/gtest.h>

#include "frontend/GuidExport.h"
#include "support/XomBuilder.h"

namespace quarvel {
namespace {

using test::GuidBytes;
using test::XomBuilder;

TEST(FrontendGuidExport, ListsEveryTypeAsStored) {
  const std::string cut_name = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcde";  // stored cut to 31 characters
  TXom doc;
  CollectedDiagnostics messages;
  // The counts 1, 0 and 1 call for two containers in all, which the two Ctnr calls supply; XUnused
  // owns none. Version 0xFFFFFFFF must print as 4294967295, so a signed conversion, giving -1,
  // would fail here.
  doc.LoadXomBytes(XomBuilder()
                       .Type("XTexture2D", 1, 1,
                             GuidBytes(0x0A1B2C3D, 0x4E5F, 0x6071, {0x82, 0x93, 0xA4, 0xB5, 0xC6, 0xD7, 0xE8, 0xF9}))
                       .Type("XUnused", 7, 0, GuidBytes(1, 2, 3, {0, 0, 0, 0, 0, 0, 0, 0xAB}))
                       .Type(cut_name, 0xFFFFFFFF, 1)
                       .Ctnr({1, 2, 3})
                       .Ctnr({4})
                       .Bytes(),
                   Game::WUM, messages);
  // The whole text is compared, CRLF line ends included. A count shows up only as the text 0 of
  // XUnused; types with one container get an empty element. The last eight GUID bytes keep their
  // order, split two and six.
  EXPECT_EQ(RenderGuidList(doc),
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
            "<xomSCHM>\r\n"
            "  <XTexture2D guid=\"{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}\" Xver=\"1\"/>\r\n"
            "  <XUnused guid=\"{00000001-0002-0003-0000-0000000000AB}\" Xver=\"7\">0</XUnused>\r\n"
            "  <" + cut_name + " guid=\"{00000000-0000-0000-0000-000000000000}\" Xver=\"4294967295\"/>\r\n"
            "</xomSCHM>\r\n");
}

TEST(FrontendGuidExport, EmptyTypeTableGivesEmptyRoot) {
  TXom doc;
  CollectedDiagnostics messages;
  // With no types there are no containers either, so the root index is 0.
  doc.LoadXomBytes(XomBuilder().Root(0).Bytes(), Game::WUM, messages);
  EXPECT_EQ(RenderGuidList(doc), "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<xomSCHM/>\r\n");
}

TEST(FrontendGuidExport, ThirtyTwoCharacterNameWithoutTerminator) {
  const std::string name32 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdef";
  TXom doc;
  CollectedDiagnostics messages;
  doc.LoadXomBytes(XomBuilder().Type(name32, 3, 0).Root(0).Bytes(), Game::WUM, messages);
  // The two spaces before the name and " guid=" after it pin both ends: a name cut to 31
  // characters, or one running on into the bytes that follow, would not match.
  EXPECT_NE(RenderGuidList(doc).find("  <" + name32 + " guid="), std::string::npos);
}

}  // namespace
}  // namespace quarvel
