// Scheme texts that several test files convert with. A type's text is its
// element in an XContainer, indented for SchemeText; the GUIDs differ in
// their last digit alone.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace quarvel::test {

// "{00000000-0000-0000-0000-00000000000<digit>}"
inline std::string SchemeGuid(char digit) {
  return "{00000000-0000-0000-0000-00000000000" + std::string(1, digit) + "}";
}

// A node with a collection of integers and a link to the next node.
inline std::string XNodeType(char guid_digit) {
  return "    <XNode guid=\"" + SchemeGuid(guid_digit) +
         "\" Xver=\"1\">\n"
         "      <Items Xtype=\"XCollection\" A=\"XInt\"/>\n"
         "      <Next href=\"XNode\"/>\n"
         "    </XNode>\n";
}

// A texture: its name, size, mip levels, stored format and Base64 data.
inline std::string XImageType(char guid_digit) {
  return "    <XImage guid=\"" + SchemeGuid(guid_digit) +
         "\" Xver=\"1\">\n"
         "      <Name>XString</Name>\n"
         "      <Width>XUInt</Width>\n"
         "      <Height>XUInt</Height>\n"
         "      <MipLevels>XUInt</MipLevels>\n"
         "      <Format>XUInt</Format>\n"
         "      <Data Xtype=\"XCollection\" Xpack=\"true\">XBase64Byte</Data>\n"
         "    </XImage>\n";
}

// A scheme of the game WUM with `types` in its XContainer, in order.
inline std::string SchemeText(std::initializer_list<std::string_view> types) {
  std::string text = "<xomSCHM Xgame=\"WUM\">\n  <XContainer>\n";
  for (std::string_view type : types) text += type;
  return text + "  </XContainer>\n</xomSCHM>";
}

}  // namespace quarvel::test
