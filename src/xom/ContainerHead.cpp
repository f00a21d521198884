// Where each container ends and what it is named.
//
// A XOM file stores no container sizes. For some fifty types the leading
// fields tell enough to compute where the container ends, or to read its name
// from the string table; every other container ends at the next "CTNR". Each
// rule below is written in a small step vocabulary over a bounds-checked
// cursor, one line per row of the format's boundary table:
//
//   At(k)            P := S + k (the rule then ignores L)
//   v()              read and discard one varint
//   n = Count()      read a varint count
//   SkipVarints(n)   read and discard n varints
//   Skip(k)          P += k (k may be a product of a count and a width)
//   Word() / Long()  the unsigned 16-bit / signed 32-bit value at P, not advancing
//   Name()           name := string-table entry of the varint at P
//
// S is the container's first byte (its "CTNR" when it has one); every call
// starts with P after the prefix and 3-byte header (S + 7) or at S + 3, where
// the varint L stands, and names the container "id". AfterL() reads L. A step that would carry P
// outside the file throws ReadError, which the load reports.
#include <algorithm>

#include "util/ByteReader.h"
#include "xom/Xom.h"

namespace quarvel {

namespace {

enum class End { Computed, Scan };

class HeadCursor {
 public:
  HeadCursor(const TXom& doc, size_t start, uint32_t xver, Game game)
      : doc_(doc), file_(doc.FileData.data(), doc.FileSize), start_(start), xver_(xver), game_(game) {
    has_ctnr_ = ByteReader(doc.FileData.data(), doc.FileSize, start).LookingAt("CTNR");
    // The rules read from behind the container header. A container without
    // the prefix may end the file with fewer than 3 bytes: the cursor then
    // waits at the end of the file, where a rule that reads fails as it
    // would on any short container, and a type without a rule is not
    // refused for bytes it never reads.
    file_.Seek(std::min(start + (has_ctnr_ ? 7 : 3), doc.FileSize));
  }

  // The leading varint; read by the rules that go on "after L" (rules that
  // jump to a fixed offset ignore it, so a short container of such a type is
  // not refused for it).
  uint32_t L = 0;  // NOLINT(readability-identifier-naming): the boundary table's L
  void AfterL() { L = file_.VarInt(); }
  std::string name = "id";

  bool HasCtnr() const { return has_ctnr_; }
  uint32_t Xver() const { return xver_; }
  // Whether the scheme's game is `game` (the rules that differ test one game each).
  bool Is(Game game) const { return game_ == game; }
  size_t Position() const { return file_.Pos(); }

  void At(size_t k) { file_.Seek(start_ + k); }
  void v() { file_.VarInt(); }  // NOLINT(readability-identifier-naming): the table's v
  uint32_t Count() { return file_.VarInt(); }
  void SkipVarints(uint64_t n) {
    // Every varint takes at least one byte: a count larger than what is left
    // fails here instead of looping over it.
    if (n > file_.Remaining()) throw ReadError("count beyond end of file", file_.Pos());
    for (uint64_t i = 0; i < n; ++i) file_.VarInt();
  }
  // P += count × width, for counts read from the file (possibly negative).
  void Skip(int64_t count, int64_t width = 1) {
    if (count < 0) throw ReadError("negative length", file_.Pos());
    file_.Skip(static_cast<uint64_t>(count) * static_cast<uint64_t>(width));
  }
  uint16_t Word() const { return file_.PeekU16(); }
  int32_t Long() const { return file_.PeekI32(); }
  void Name() { name = std::string(doc_.Handle.Strings.Get(file_.VarInt())); }

 private:
  const TXom& doc_;
  ByteReader file_;
  size_t start_;
  uint32_t xver_;
  Game game_;
  bool has_ctnr_ = false;
};

// ---- The rules, one per row --------------------------------------------------
//
// Named after the types they serve, in a namespace of their own: the names
// of the catalogue (XTypes.h) stand beside them unqualified.
namespace rules {

End DetailEntityStore(HeadCursor& c) {
  c.At(7), c.Name(), c.v(), c.Skip(69);
  return End::Computed;
}

End NameAfterL(HeadCursor& c) {  // GSProfile, XExportAttributeString, XStringResourceDetails, XContainerResourceDetails
  c.AfterL();
  c.Name();
  return End::Scan;
}

End LandFrameStore(HeadCursor& c) {
  c.At(7), c.Name();
  return End::Scan;
}

End PC_LandChunk(HeadCursor& c) {
  c.At(32);
  return End::Computed;
}

End PC_LandFrame(HeadCursor& c) {
  c.At(7);
  for (int i = 0; i < 4; ++i) c.Skip(c.Count());
  c.Skip(372);
  c.Skip(c.Count(), 8);
  c.Skip(c.Count(), 8);
  c.Skip(c.Count(), 4);
  c.Skip(4);
  c.Skip(c.Count(), 4);
  c.Skip(c.Count(), 4);
  c.Skip(static_cast<int64_t>(c.Count()) - 1, 4);
  c.Skip(20);
  c.SkipVarints(c.Count());
  c.Skip(20);
  c.v();
  return End::Computed;
}

End W3DTemplateSet(HeadCursor& c) {
  c.AfterL();
  c.SkipVarints(c.L), c.Skip(20), c.v();
  return End::Computed;
}

End WXTemplate(HeadCursor& c) {
  c.AfterL();
  c.SkipVarints(c.L);
  c.SkipVarints(c.Count());
  c.v(), c.Skip(36), c.v(), c.Skip(17);
  return End::Computed;
}

End WXTemplateSet(HeadCursor& c) {
  c.AfterL();
  c.SkipVarints(c.L), c.Skip(20), c.Name();
  return End::Computed;
}

End XAlphaTest(HeadCursor& c) {
  c.AfterL();
  c.Skip(8);
  return End::Computed;
}

End XAnimChannel(HeadCursor& c) {
  c.At(19), c.Skip(c.Count(), 4);
  return End::Computed;
}

// One clip of an XAnimClipLibrary; `a` is the library's first count.
void AnimClip(HeadCursor& c, int32_t a) {
  c.Skip(4), c.v();
  const uint16_t w = c.Word();
  const bool short_clip = !c.Is(Game::WR) && (w == 256 || w == 257);
  int64_t keys = a;
  if (!short_clip) c.Skip(4), keys = w;
  for (int64_t k = 0; k < keys; ++k) {
    if (c.Word() == 256) {
      c.Skip(16);
      continue;
    }
    c.Skip(4);
    if (!short_clip) c.Skip(2);
    c.Skip(8);
    const int32_t count = c.Long();
    c.Skip(4), c.Skip(count, 24);
  }
}

End XAnimClipLibrary(HeadCursor& c) {
  c.At(0), c.v();
  const int32_t a = c.Long();
  c.Skip(4);
  for (int32_t i = 0; i < a; ++i) c.Skip(4), c.v();
  const int32_t b = c.Long();
  c.Skip(4);
  for (int32_t i = 0; i < b; ++i) AnimClip(c, a);
  return End::Computed;
}

End XAnimInfo(HeadCursor& c) {
  c.At(c.HasCtnr() ? 9 : 5);
  return End::Computed;
}

End XBinormal3fSet(HeadCursor& c) {
  c.At(7), c.Skip(c.Count(), 12);
  return End::Computed;
}

End XBitmapDescriptor(HeadCursor& c) {
  c.At(0), c.v();
  if (c.Is(Game::WUM)) c.Skip(1);
  c.Skip(1), c.v(), c.Skip(4);
  if (c.Is(Game::WR)) c.Skip(13);
  return End::Computed;
}

End XCollisionGeometry(HeadCursor& c) {
  c.At(19), c.Skip(c.Count(), 2), c.Skip(c.Count(), 4), c.Skip(20), c.Name();
  return End::Scan;
}

End ValueResourceDetails(HeadCursor& c) {  // XColor/XFloat/XInt/XUint ResourceDetails
  c.At(11), c.Name();
  return End::Scan;
}

End XCullFace(HeadCursor& c) {
  c.At(11);
  return End::Computed;
}

End XCustomDescriptor(HeadCursor& c) {
  c.At(0), c.v();
  if (c.Is(Game::WUM)) c.Skip(1);
  c.Skip(3);
  if (c.Is(Game::WR)) c.Skip(13);
  return End::Computed;
}

End XDepthTest(HeadCursor& c) {
  if (!c.Is(Game::WR)) return End::Scan;
  c.At(20);
  return End::Computed;
}

End XDetailObjectsData(HeadCursor& c) {
  c.At(7);
  c.SkipVarints(c.Count());
  c.SkipVarints(c.Count());
  for (int i = 0; i < 3; ++i) c.Skip(c.Count(), 12);
  return End::Computed;
}

End XDetailSwitch(HeadCursor& c) {
  c.At(19), c.Skip(c.Count(), 4), c.Skip(8);
  return End::Computed;
}

End XDirectMusicDescriptor(HeadCursor& c) {
  c.At(0), c.v(), c.v(), c.Skip(4);
  return End::Computed;
}

End XExpandedAnimInfo(HeadCursor& c) {
  c.At(c.HasCtnr() ? 11 : 7);
  return End::Computed;
}

End XGraphSet(HeadCursor& c) {
  c.At(0);
  const uint32_t n = c.Count();
  for (uint32_t i = 0; i < n; ++i) c.Skip(16), c.v(), c.v();
  return End::Computed;
}

End GroupOrSkin(HeadCursor& c) {  // XGroup, XSkin
  c.AfterL();
  c.SkipVarints(c.Count()), c.Skip(20), c.Name();
  return End::Scan;
}

End XIndexSet(HeadCursor& c) {
  c.AfterL();
  c.Skip(c.L, 2);
  return End::Computed;
}

End XIndexSet8(HeadCursor& c) {
  c.AfterL();
  c.Skip(c.L);
  return End::Computed;
}

End XInteriorNode(HeadCursor& c) {
  c.AfterL();
  c.SkipVarints(c.L), c.Skip(20);
  if (c.Is(Game::WR)) c.Skip(24);
  c.v();
  return End::Computed;
}

End XInternalSampleData(HeadCursor& c) {
  c.At(0);
  const int32_t a = c.Long();
  c.Skip(4), c.Skip(a);
  if (!c.Is(Game::WB)) c.Skip(12);
  return End::Computed;
}

End XLightingEnable(HeadCursor& c) {
  c.At(30);
  return End::Computed;
}

End XMatrix(HeadCursor& c) {
  if (!c.Is(Game::WR)) return End::Scan;
  c.At(59);
  return End::Computed;
}

End XMeshDescriptor(HeadCursor& c) {
  c.At(0), c.v();
  if (c.Is(Game::WUM)) c.Skip(1);
  c.Skip(1), c.v(), c.Skip(2);
  if (c.Is(Game::WR)) c.Skip(6), c.v(), c.v();
  return End::Computed;
}

End XNullDescriptor(HeadCursor& c) {
  c.At(0), c.v();
  if (c.Is(Game::WUM)) c.Skip(1);
  c.v();
  return End::Computed;
}

End XOglTextureMap(HeadCursor& c) {
  c.At(27), c.v(), c.Skip(4);
  const uint16_t w = c.Word();
  c.Skip(2), c.Skip(20), c.v();
  if (w != 1) c.Skip(68);
  return c.Is(Game::WR) ? End::Scan : End::Computed;
}

End XPositionData(HeadCursor& c) {
  c.At(12);
  return End::Computed;
}

End XPsTextureReference(HeadCursor& c) {
  c.At(7), c.v(), c.v(), c.Skip(1);
  return End::Computed;
}

End XSampleData(HeadCursor& c) {
  c.At(0), c.v(), c.v(), c.Skip(c.Is(Game::WB) ? 34 : 47);
  return End::Computed;
}

End XShape(HeadCursor& c) {
  c.AfterL();
  c.Skip(3), c.v(), c.v();
  if (c.Is(Game::WUM) || c.Is(Game::W4)) {
    c.Skip(4);
    if (c.Xver() == 3) c.v();
    if (c.Xver() == 4) c.v(), c.v();
  }
  c.Skip(20), c.Name();
  return End::Scan;
}

// The version that decides the extra byte of a simple shader: the type
// table's "XShader" entry when there is one, else the container's own type.
uint32_t ShaderVersion(const TXom& doc, uint32_t own_xver) {
  if (auto shader = doc.FindTypeIndex("XShader")) return doc.Handle.Types[static_cast<size_t>(*shader)].Xver();
  return own_xver;
}

End SimpleShaderWith(HeadCursor& c, const TXom& doc, uint32_t l) {
  c.SkipVarints(l), c.SkipVarints(c.Count()), c.Skip(4), c.Name();
  if (c.Is(Game::WUM) && ShaderVersion(doc, c.Xver()) == 2) c.Skip(1);
  return End::Computed;
}

End XSimpleShader(HeadCursor& c, const TXom& doc) {
  c.AfterL();
  return SimpleShaderWith(c, doc, c.L);
}

End XSoundBank(HeadCursor& c) {
  c.At(0), c.SkipVarints(c.Count()), c.v();
  return End::Computed;
}

End XSpriteSet(HeadCursor& c) {
  if (!c.Is(Game::WR)) return End::Scan;
  c.At(41);
  return End::Computed;
}

End XSpriteSetDescriptor(HeadCursor& c) {
  c.At(0), c.v();
  if (c.Is(Game::WUM)) c.Skip(1);
  c.Skip(1), c.v();
  if (c.Is(Game::WR)) c.v(), c.Skip(13);
  return End::Computed;
}

End XStreamData(HeadCursor& c) {
  c.At(0), c.v(), c.v(), c.Skip(45);
  const int32_t a = c.Long();
  c.Skip(4), c.Skip(a), c.Skip(8);
  return End::Computed;
}

End XTexFont(HeadCursor& c, const TXom& doc) {
  c.AfterL();
  c.Skip(c.L, 8);
  c.Skip(c.Count(), 8);
  return SimpleShaderWith(c, doc, c.Count());
}

End XTextDescriptor(HeadCursor& c) {
  c.At(0), c.v();
  if (c.Is(Game::WUM)) c.Skip(1);
  c.v(), c.v();
  if (c.Is(Game::WR)) c.Skip(2);
  const uint16_t count = c.Word();
  c.Skip(c.Is(Game::WR) ? 23 : 4);
  c.Skip(count, 6);
  return End::Computed;
}

End XVectorResourceDetails(HeadCursor& c) {
  c.At(19), c.Name();
  return End::Scan;
}

}  // namespace rules

End ApplyRule(HeadCursor& c, const TXom& doc, XTypes type) {
  switch (type) {
    case DetailEntityStore: return rules::DetailEntityStore(c);
    case GSProfile:
    case XExportAttributeString:
    case XStringResourceDetails:
    case XContainerResourceDetails: return rules::NameAfterL(c);
    case LandFrameStore: return rules::LandFrameStore(c);
    case PC_LandChunk: return rules::PC_LandChunk(c);
    case PC_LandFrame: return rules::PC_LandFrame(c);
    case W3DTemplateSet: return rules::W3DTemplateSet(c);
    case WXTemplate: return rules::WXTemplate(c);
    case WXTemplateSet: return rules::WXTemplateSet(c);
    case XAlphaTest: return rules::XAlphaTest(c);
    case XAnimChannel: return rules::XAnimChannel(c);
    case XAnimClipLibrary: return rules::XAnimClipLibrary(c);
    case XAnimInfo: return rules::XAnimInfo(c);
    case XBinormal3fSet: return rules::XBinormal3fSet(c);
    case XBitmapDescriptor: return rules::XBitmapDescriptor(c);
    case XCollisionGeometry: return rules::XCollisionGeometry(c);
    case XColorResourceDetails:
    case XFloatResourceDetails:
    case XIntResourceDetails:
    case XUintResourceDetails: return rules::ValueResourceDetails(c);
    case XCullFace: return rules::XCullFace(c);
    case XCustomDescriptor: return rules::XCustomDescriptor(c);
    case XDepthTest: return rules::XDepthTest(c);
    case XDetailObjectsData: return rules::XDetailObjectsData(c);
    case XDetailSwitch: return rules::XDetailSwitch(c);
    case XDirectMusicDescriptor: return rules::XDirectMusicDescriptor(c);
    case XExpandedAnimInfo: return rules::XExpandedAnimInfo(c);
    case XGraphSet: return rules::XGraphSet(c);
    case XGroup:
    case XSkin: return rules::GroupOrSkin(c);
    case XIndexSet: return rules::XIndexSet(c);
    case XIndexSet8: return rules::XIndexSet8(c);
    case XInteriorNode: return rules::XInteriorNode(c);
    case XInternalSampleData: return rules::XInternalSampleData(c);
    case XLightingEnable: return rules::XLightingEnable(c);
    case XMatrix: return rules::XMatrix(c);
    case XMeshDescriptor: return rules::XMeshDescriptor(c);
    case XNullDescriptor: return rules::XNullDescriptor(c);
    case XOglTextureMap: return rules::XOglTextureMap(c);
    case XPositionData: return rules::XPositionData(c);
    case XPsTextureReference: return rules::XPsTextureReference(c);
    case XSampleData: return rules::XSampleData(c);
    case XShape: return rules::XShape(c);
    case XSimpleShader: return rules::XSimpleShader(c, doc);
    case XSoundBank: return rules::XSoundBank(c);
    case XSpriteSet: return rules::XSpriteSet(c);
    case XSpriteSetDescriptor: return rules::XSpriteSetDescriptor(c);
    case XStreamData: return rules::XStreamData(c);
    case XTexFont: return rules::XTexFont(c, doc);
    case XTextDescriptor: return rules::XTextDescriptor(c);
    case XVectorResourceDetails: return rules::XVectorResourceDetails(c);
    default: return End::Scan;
  }
}

}  // namespace

size_t TXom::ReadContainerHead(size_t start, XTypes type, uint32_t xver, Game game, bool& scan_for_end,
                               std::string& name) const {
  HeadCursor cursor(*this, start, xver, game);
  const End end = ApplyRule(cursor, *this, type);
  name = std::move(cursor.name);
  if (end == End::Computed) scan_for_end = false;
  return cursor.Position();
}

}  // namespace quarvel
