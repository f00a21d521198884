// The benchmark scheme. One file serves all three shapes; every type sits
// directly inside XContainer, so it has only its own fields.
#include <cstdio>
#include <iterator>
#include <stdexcept>
#include <string>

#include "Shapes.h"

namespace quarvel::bench {

namespace {

// A fixed GUID per type, derived from its name (FNV-1a spread over 16 bytes).
std::string GuidFor(const std::string& name) {
  // Two 64-bit states run over the same bytes and supply half of the GUID each. The name is the
  // only input, so the same name gives the same GUID on every run, and renaming a type changes its
  // GUID.
  uint64_t h1 = 1469598103934665603ull, h2 = 0x9E3779B97F4A7C15ull;
  // Unsigned bytes keep a character above 127 from being sign-extended into the upper bits of the
  // XOR.
  for (unsigned char c : name) {
    h1 = (h1 ^ c) * 1099511628211ull;
    // Same multiplier as h1, but the different start value and the added constant make the two
    // halves diverge. Unsigned overflow simply wraps.
    h2 = (h2 ^ c) * 0x100000001B3ull + 0x51ED27;
  }
  char text[40];
  // h1 fills the first 8+4+4 digits and h2 the last 4+12, so all 128 bits appear. The text is 38
  // characters plus the terminator, which fits the 40-byte buffer.
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%04X-%012llX}", static_cast<unsigned>(h1 >> 32),
                static_cast<unsigned>((h1 >> 16) & 0xFFFF), static_cast<unsigned>(h1 & 0xFFFF),
                static_cast<unsigned>(h2 >> 48), static_cast<unsigned long long>(h2 & 0xFFFFFFFFFFFFull));
  return text;
}

struct TypeText {
  const char* name;
  int version;
  // Ready-made XML lines, pasted unchanged between the type's tags, so each needs its own indent
  // and newline.
  const char* fields;
};

// For the types the shapes write, the field order here is the order in which the writers emit
// fields and feed their bytes to CtnrGuard; change both together.
constexpr TypeText kTypes[] = {
    {"XNode", 2,
     "      <Name>XString</Name>\n"
     "      <Flags>XUIntHex</Flags>\n"
     "      <Tag>XString</Tag>\n"
     "      <Visible>XBool</Visible>\n"
     "      <Transform href=\"\"/>\n"
     "      <LodBias>XFloat</LodBias>\n"
     "      <Priority>XInt</Priority>\n"
     "      <Selectable>XBool</Selectable>\n"
     "      <Material href=\"\"/>\n"
     "      <Children Xtype=\"XCollection\" href=\"\"/>\n"},
    {"XTransform", 1,
     "      <Position>XVector3f</Position>\n"
     "      <Rotation>XVector4f</Rotation>\n"
     "      <Scale>XFloat</Scale>\n"
     "      <Pivot X=\"XFloat\" Y=\"XFloat\" Z=\"XFloat\"/>\n"
     "      <Order>XInt</Order>\n"},
    {"XMaterial", 1,
     "      <Name>XString</Name>\n"
     "      <Diffuse>XColor4ub</Diffuse>\n"
     "      <Layers Xtype=\"XCollection\" Name=\"XString\" Weight=\"XUInt8\"/>\n"
     "      <Shininess>XFloat</Shininess>\n"
     "      <Opaque>XBool</Opaque>\n"},
    {"XGeoSet", 1,
     "      <Name>XString</Name>\n"
     "      <VertexCount>XUInt</VertexCount>\n"
     "      <Bounds>XBoundBox</Bounds>\n"
     "      <Coords href=\"\"/>\n"
     "      <Normals href=\"\"/>\n"
     "      <TexCoords href=\"\"/>\n"
     "      <Triangles href=\"\"/>\n"
     "      <Weights href=\"\"/>\n"},
    {"XCoord3fSet", 1, "      <Coords Xtype=\"XCollection\" Xpack=\"true\">XVector3f</Coords>\n"},
    {"XNormal3fSet", 1, "      <Normals Xtype=\"XCollection\" Xpack=\"true\">XVector3f</Normals>\n"},
    {"XTexCoord2fSet", 1, "      <TexCoords Xtype=\"XCollection\" Xpack=\"true\">XVector2f</TexCoords>\n"},
    {"XIndexArray", 1, "      <Indices Xtype=\"XCollection\" Xpack=\"true\">XUInt16</Indices>\n"},
    {"XMultiIndexSet", 1, "      <Indices Xtype=\"XCollection\" Xpack=\"true\">XUInt</Indices>\n"},
    {"XWeightSet", 1, "      <Weights Xtype=\"XCollection\" Xpack=\"true\">XFloat</Weights>\n"},
    {"XImage", 1,
     "      <Name>XString</Name>\n"
     "      <Width>XInt</Width>\n"
     "      <Height>XInt</Height>\n"
     "      <MipLevels>XInt</MipLevels>\n"
     "      <Format>XEnum</Format>\n"
     "      <Data Xtype=\"XCollection\" Xpack=\"true\">XBase64Byte</Data>\n"},
};

}  // namespace

void WriteScheme(const std::string& path, size_t total_types) {
  std::string text =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
      "<xomSCHM Xgame=\"WUM\">\n"
      "  <XContainer guid=\"" + GuidFor("XContainer") + "\" Xver=\"1\" Xtype=\"XClass\">\n";
  for (const TypeText& type : kTypes) {
    text += "    <" + std::string(type.name) + " guid=\"" + GuidFor(type.name) + "\" Xver=\"" +
            std::to_string(type.version) + "\">\n" + type.fields + "    </" + type.name + ">\n";
  }
  // Fillers are numbered on from the table's size: with 11 table types, a total of 13 adds
  // XFiller11 and XFiller12, and a total of 11 or less adds none. The enclosing XContainer is not
  // counted.
  for (size_t i = std::size(kTypes); i < total_types; ++i) {
    const std::string name = "XFiller" + std::to_string(i);
    text += "    <" + name + " guid=\"" + GuidFor(name) + "\" Xver=\"1\">\n"
            "      <Name>XString</Name>\n      <Value>XFloat</Value>\n      <Next href=\"\"/>\n    </" + name + ">\n";
  }
  text += "  </XContainer>\n</xomSCHM>\n";
  // Binary mode keeps newlines as written on every platform.
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) throw std::runtime_error("cannot create " + path);
  const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  // fclose comes first in the test so that the file is closed even after a short write, and an
  // error while flushing buffered data is also reported.
  if (std::fclose(f) != 0 || !ok) throw std::runtime_error("cannot write " + path);
}

std::string IdText(uint32_t rank) { return "id-" + std::to_string(rank); }

std::string HexText(uint32_t value) {
  // Eight digits plus the terminator; 255 becomes 000000FF.
  char text[9];
  std::snprintf(text, sizeof text, "%08X", value);
  return text;
}

// The result includes the enclosing quotes, so callers insert it directly as a JSON value.
std::string JsonString(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace quarvel::bench
