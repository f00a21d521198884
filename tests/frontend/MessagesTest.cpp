// Every message a user can meet, once, with the real program: its exact text,
// the exit code, and what the run leaves in its directory (the outputs a
// completed run writes, nothing at all after an error: no output, no
// temporary file, no changed input).
//
// Messages tested end to end elsewhere, with exact text and exit code:
//   help text ............................. FrontendBinary.NoParametersShowsHelpAndFails, HelpAskedForEndsCleanly
//   File not found ........................ FrontendBinary.NoParametersShowsHelpAndFails, MissingFilesAreReported
//   Scheme file not found ................. FrontendBinary.MissingFilesAreReported
//   Xgame = %s (an unknown code) .......... FrontendBinary.GuidExportWithHelpAndUnknownGame (a known
//                                           code: the runs in this file)
//   Xgame not found. ...................... FrontendBinary.OtherExtensionsAreRefusedWithTheWayToConvertThem,
//                                           GuidExportToTheOutName
//   ... export GUID %s >> %s done. ........ FrontendBinary.GuidExportWithHelpAndUnknownGame, GuidExportToTheOutName
//   ... conversion %s >> %s done. ......... XomToXmlRun.WritesTheArchiveBesideTheInput,
//                                           XmlToXomRun.ConvertsBesideTheInputWithProgressAndLogLines
//   %s [%d] (log lines of -l) ............. XomToXmlRun.WritesTheArchiveBesideTheInput (decoding),
//                                           XmlToXomRun.ConvertsBesideTheInputWithProgressAndLogLines (encoding)
//   Error: -ximg-file %s not supported, use bin, dds, png or tga
//                                           ImageRun.UnknownKindEndsTheRunBeforeAnythingIsWritten
//   Error: Try read %s type [%d] .......... XomToXmlRun.ErrorsEndTheRunWithoutOutput
//   Error: RootIndex %u names no loaded container, Error: Count %u of %s runs past the end of
//   XContainer[%d]: %s, Error: Reference %u of %s in XContainer[%d]: %s names no loaded container,
//   Error: %s not found in xomSCHM ........ XomToXmlRun.ErrorsEndTheRunWithoutOutput
//   Error: xomObjects not found in %s, Error: No object in xomObjects has a type of the type table,
//   Error: %s not found in scheme (type list and object), Error: Property "%s" not found,
//   Error: '%s' is not a valid integer value (attribute "Zver"/"Xid"/"Xpack"/"Xver" of ...),
//   Error: '%s' is not a valid GUID value (...), Error: Try write %s: %s,
//   Error: Not found Xpack for %s (encoding)
//                                           XmlToXomRun.ErrorsEndTheRunWithTheirLineAndNoOutput
//   Error: File %s not exist, Error: kImageFormat %s not supported, Error: WxH = %d x %d is not correct
//                                           ImageRun.InsertionErrorsEndTheRunWithoutOutput
//   "  at %s:%d:%d in <%s id="%s">, field %s" (the place after every error of the XML-to-XOM run)
//                                           XmlToXomRun.ErrorsEndTheRunWithTheirLineAndNoOutput,
//                                           ImageRun.InsertionErrorsEndTheRunWithoutOutput, EncodeWarnings.ErrorsCarryTheirPlace
//
// Warnings of the XML-to-XOM run ("Warning: %s:%d:%d: <%s id="%s">[, field %s]: ..."), in process with
// exact place, object and field (EncodeWarnings.*), and once here with the real program:
//   "%s" is no %s; 0 written, %s is outside the range of %s; its low bits written,
//   %s holds %d numbers, "%s" has %d; those written, Xpack says %d values, the text holds %d,
//   attribute %s (%s) is missing; written as the empty text reads, %s is no field of %s; ignored,
//   attribute %s is no field of %s; ignored, %s is not in the type list; the object is dropped,
//   href "%s" names no object; written as no reference,
//   the object at %s:%d:%d has this id too; references reach only that one,
//   no reference reaches this object from the root; its data are not written,
//   Warning: %d more <kind> (after 20 of one kind)
//
// Messages of -verify, in this file (Messages.Verify, Messages.VerifyShippedDemo):
//   Verify: %s converts back byte for byte.
//   Verify: %s differs from its round trip at byte %llu: type table. / string table.
//   Verify: %s differs from its round trip at byte %llu: container %d %s (id "%s"), <CTNR, container header,
//     field name, end of container>.
//   Verify: %s does not convert back: <error line of the XML-to-XOM run>
//
// Messages the program has but no input can bring about:
//   Error: Loaded %d of %d (more decoded than loaded): every container is
//     decoded at most once, and the load creates no more containers than the
//     header's count, so the decoded count never exceeds it.
//   Error: Try read %s of XContainer[%d]: %s: only a failure inside the image
//     hand-off other than a file error gets here, and extraction writes a
//     picture only for data that fit it exactly (ValueCodecTest covers the line).
//   Cannot read "%s": <system reason>: a read that fails after the file was
//     opened, which needs a failing device.
//   unknown error: nothing in the program throws anything but standard
//     exceptions.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "decode/DecodeSupport.h"
#include "support/RunBinary.h"
#include "support/SchemeTexts.h"
#include "support/TempDir.h"
#include "support/XomBuilder.h"
#include "platform/Platform.h"

namespace quarvel {
namespace {

namespace fs = std::filesystem;
using test::Fields;
using test::ProcessResult;
using test::TempDir;
using test::XomBuilder;

// Types the messages need beside the node and the image.
constexpr char kMessageTypes[] = R"(    <XLight guid="{00000000-0000-0000-0000-000000000002}" Xver="1">
      <Value>XFloat</Value>
    </XLight>
    <XShader guid="{00000000-0000-0000-0000-000000000003}" Xver="1">
      <Keys Xtype="XKeyCollection">XUInt</Keys>
    </XShader>
    <XTransform guid="{00000000-0000-0000-0000-000000000004}" Xver="1">
      <Clips Xtype="XClipCollection">Nothing</Clips>
    </XTransform>
)";
const std::string kScheme = test::SchemeText({test::XNodeType('1'), kMessageTypes, test::XImageType('5')});

const std::string kGame = "Xgame = WUM\n";

// ---- Inputs ---------------------------------------------------------------------

void WriteXom(const TempDir& dir, const std::string& name, const XomBuilder& xom) {
  XomBuilder::WriteBytes(dir / name, xom.Bytes());
}

// An XNode's fields: no items, then the reference `next` (0: none).
Fields Node(uint32_t next = 0) { return Fields().Var(0).Var(next); }

XomBuilder OneNode() { return XomBuilder().Type("XNode", 1, 1).Ctnr(Node()); }

// One 1 x 1 picture of 32 bits named wood.tga.
XomBuilder OneImage() {
  Fields f;
  f.Var(1).U32(1).U32(1).U32(1).U32(1).Var(4).Raw({10, 20, 30, 255});
  return XomBuilder().Type("XImage", 1, 1).String("wood.tga").Ctnr(f);
}

// An archive of one image whose data element names wood.png; `fields` are
// its Width, Height, MipLevels and Format elements.
std::string ImageArchive(const std::string& fields) {
  return "<xomArchive><xomTypes><XImage/></xomTypes><xomObjects><XImage id=\"wood\"><Name>wood.tga</Name>" + fields +
         "<Data Xpack=\"4\">wood.png</Data></XImage></xomObjects></xomArchive>\n";
}

#ifndef _WIN32
// A socket in the file system: it exists, but opening it fails.
void MakeSocket(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.size(), sizeof address.sun_path) << path;
  path.copy(address.sun_path, path.size());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  const int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  ::close(fd);
  ASSERT_EQ(bound, 0) << path;
}
#endif

// A failure line of a file operation ends in the system's own words, which
// are Windows' own on Windows: there the line is compared up to them.
std::string WithoutSystemReason(const std::string& line) {
#ifdef _WIN32
  const size_t reason = line.find("\": ");
  if (line.rfind("Cannot ", 0) == 0 && reason != std::string::npos) return line.substr(0, reason + 3);
#endif
  return line;
}

// ---- What a run leaves behind ------------------------------------------------

// Every entry below `root`, by relative path, with the bytes of each regular
// file (links, sockets and directories have none).
std::map<std::string, std::optional<std::string>> Snapshot(const TempDir& root) {
  std::map<std::string, std::optional<std::string>> entries;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(root.Path())) {
    const std::string relative = fs::relative(e.path(), root.Path()).generic_string();
    std::optional<std::string> bytes;
    if (fs::is_regular_file(e.symlink_status())) bytes = root.Read(relative);
    entries.emplace(relative, std::move(bytes));
  }
  return entries;
}

struct Row {
  const char* name;
  std::function<void(const TempDir&)> make;  // the inputs, beside the scheme XOMSCHM.dat
  std::vector<std::string> args;
  std::string out;                // standard output, exactly
  std::string err;                // standard error, exactly
  int exit_code;
  std::set<std::string> created;  // every entry the run adds; nothing else may appear
};

void Check(const Row& row) {
  SCOPED_TRACE(row.name);
  TempDir work, capture;
  work.Write("XOMSCHM.dat", kScheme);
  row.make(work);
  if (::testing::Test::HasFatalFailure()) return;
  const auto before = Snapshot(work);

  const ProcessResult r = test::RunBinaryIn(QUARVEL_BINARY, work.Path(), row.args, capture.Path());
  EXPECT_EQ(r.out, row.out);
  EXPECT_EQ(WithoutSystemReason(r.err), WithoutSystemReason(row.err));
  EXPECT_EQ(r.exit_code, row.exit_code);

  // Nothing that was there is changed or gone (the input above all), and
  // exactly the expected entries are new: no output after an error, no
  // temporary file after any run.
  const auto after = Snapshot(work);
  std::set<std::string> created;
  for (const auto& [path, bytes] : after)
    if (!before.count(path)) created.insert(path);
  EXPECT_EQ(created, row.created);
  for (const auto& [path, bytes] : before) {
    auto it = after.find(path);
    if (it == after.end())
      ADD_FAILURE() << path << " is gone";
    else
      EXPECT_TRUE(it->second == bytes) << path << " has changed";
  }
}

// ---- The rows -------------------------------------------------------------------

TEST(Messages, FrontEnd) {
  const Row rows[] = {
      {"scheme that is not well-formed XML",
       [](const TempDir& d) {
         d.Write("XOMSCHM.dat", "<xomSCHM Xgame=\"WUM\">\n  <XNode>\n</xomSCHM>\n");
         WriteXom(d, "level.xom", OneNode());
       },
       {"level.xom"}, "", "XOMSCHM.dat:3:1: the end tag </xomSCHM> does not match the start tag <XNode> of line 2\n", 1, {}},
#ifndef _WIN32
      // Neither a link to /dev/null nor a socket can be made on Windows.
      {"scheme that is not a regular file",
       [](const TempDir& d) {
         fs::remove(d / "XOMSCHM.dat");
         fs::create_symlink("/dev/null", d / "XOMSCHM.dat");
         WriteXom(d, "level.xom", OneNode());
       },
       {"level.xom"}, "", "Cannot read \"XOMSCHM.dat\": not a regular file\n", 1, {}},
      {"input that cannot be opened",
       [](const TempDir& d) { MakeSocket(d / "level.xom"); },
       {"level.xom"}, kGame, "Cannot open \"level.xom\": No such device or address\n", 1, {}},
#endif
      {"GUID list named like its input",
       [](const TempDir& d) { WriteXom(d, "level.xom", OneNode()); },
       {"level.xom", "-g", "-out", "./level.xom"},
       kGame + "Error: The output file ./level.xom is the input file; name another output with -out <file>\n", "", 2,
       {}},
  };
  for (const Row& row : rows) Check(row);
}

TEST(Messages, XomToXml) {
  const Row rows[] = {
      // Runs that complete: the report, then the archive.
      {"containers never reached",
       [](const TempDir& d) {
         WriteXom(d, "level.xom", XomBuilder().Type("XNode", 1, 3).Ctnr(Node(3)).Ctnr(Node()).Ctnr(Node()));
       },
       {"level.xom"}, kGame + "Warning: Loaded 2 of 3\n... conversion level.xom >> level.xml done.\n", "", 0,
       {"level.xml"}},
      {"bytes left over in a container",
       [](const TempDir& d) { WriteXom(d, "level.xom", XomBuilder().Type("XNode", 1, 1).Ctnr(Node().U8(0xEE))); },
       {"level.xom"}, kGame + "Error: XNode Size: 5 <> 6\n... conversion level.xom >> level.xml done.\n", "", 0,
       {"level.xml"}},
      {"load error after the root was read",
       [](const TempDir& d) {
         WriteXom(d, "level.xom", XomBuilder().Type("XNode", 1, 2).ContainerCount(1).Ctnr(Node()).Ctnr(Node()));
       },
       {"level.xom"},
       kGame + "Error \"more containers than ContainerCount\" in LoadXomFileName() on [1] \n"
               "... conversion level.xom >> level.xml done.\n",
       "", 0, {"level.xml"}},

      // Runs that end with an error and write nothing.
      {"load error before the root was read",
       [](const TempDir& d) { d.Write("level.xom", "MOIK"); },
       {"level.xom"},
       kGame + "Error \"read beyond end of data\" in LoadXomFileName() on [0] \n"
               "Error: RootIndex 0 names no loaded container\n",
       "", 2, {}},
      {"key collection without Xpack",
       [](const TempDir& d) { WriteXom(d, "level.xom", XomBuilder().Type("XShader", 1, 1).Ctnr(Fields().U32(2))); },
       {"level.xom"}, kGame + "Error: Not found Xpack for XKeyCollection\n", "", 2, {}},
      {"value past the container's end",
       [](const TempDir& d) { WriteXom(d, "level.xom", XomBuilder().Type("XLight", 1, 1).Ctnr(Fields().U16(0))); },
       {"level.xom"}, kGame + "Error: Out of container when read XFloat of XContainer[1]: XLight\n", "", 2, {}},
      {"container with fields too short for its header",
       [](const TempDir& d) {
         // The root holds one byte before the next container's "CTNR".
         WriteXom(d, "level.xom", XomBuilder().Type("XNode", 1, 2).Raw({'C', 'T', 'N', 'R', 0}).Ctnr(Node()));
       },
       {"level.xom"}, kGame + "Error: Out of container when read count of Items of XContainer[1]: XNode\n", "", 2,
       {}},
      {"count past the container's end",
       [](const TempDir& d) {
         WriteXom(d, "level.xom", XomBuilder().Type("XNode", 1, 1).Ctnr(Fields().Raw({0x80})));
       },
       {"level.xom"}, kGame + "Error: Out of container when read count of Items of XContainer[1]: XNode\n", "", 2,
       {}},
      {"reference past the container's end",
       [](const TempDir& d) {
         WriteXom(d, "level.xom", XomBuilder().Type("XNode", 1, 1).Ctnr(Fields().Var(0).Raw({0x80})));
       },
       {"level.xom"}, kGame + "Error: Out of container when read href of Next of XContainer[1]: XNode\n", "", 2, {}},
      {"clip collection whose item is no value type",
       [](const TempDir& d) {
         WriteXom(d, "level.xom", XomBuilder().Type("XTransform", 1, 1).Ctnr(Fields().U32(1).U8(0)));
       },
       {"level.xom"},
       kGame + "Error: XClipCollection Clips has no item element for its sub-fields (text Nothing is not a value type)\n",
       "", 2, {}},
      {"archive named like its input",
       [](const TempDir& d) { WriteXom(d, "level.xml", OneNode()); },
       {"-xom", "level.xml"},
       kGame + "Error: The output file level.xml is the input file; name another output with -out <file>\n", "", 2,
       {}},

      // Files that cannot be written: exit 1, and no progress line.
      {"archive in a directory that cannot be made",
       [](const TempDir& d) { WriteXom(d, "level.xom", OneNode()); },
       {"level.xom", "-out", "a/b/level.xml"}, kGame, "Cannot create \"a/b/level.xml\": No such file or directory\n",
       1, {}},
      {"archive named like a directory",
       [](const TempDir& d) {
         WriteXom(d, "level.xom", OneNode());
         fs::create_directory(d / "taken.xml");
       },
       {"level.xom", "-out", "taken.xml"}, kGame, "Cannot write \"taken.xml\": Is a directory\n", 1, {}},
      {"image directory that is a file",
       [](const TempDir& d) {
         WriteXom(d, "level.xom", OneImage());
         d.Write("shots", "a file");
       },
       {"level.xom", "-ximg-file", "png", "-ximg-dir", "shots"}, kGame,
       "Cannot create \"shots" + std::string(1, kPathSeparator) + "wood.png\": Not a directory\n", 1, {}},
  };
  for (const Row& row : rows) Check(row);
}

TEST(Messages, XmlToXom) {
  const std::string fields = "<Width>1</Width><Height>1</Height><MipLevels>1</MipLevels><Format>1</Format>";
  const Row rows[] = {
      {"XOM file named like its input",
       [](const TempDir& d) { d.Write("level.xml", "<xomArchive/>"); },
       {"level.xml", "-out", "level.xml"},
       kGame + "Error: The output file level.xml is the input file; name another output with -out <file>\n", "", 2,
       {}},
      {"image without an integer size",
       [](const TempDir& d) {
         d.Write("level.xml", ImageArchive("<Width>wide</Width><Height>1</Height><MipLevels>1</MipLevels>"
                                           "<Format>1</Format>"));
         d.Write("wood.png", "any bytes");
       },
       {"level.xml"},
       kGame + "Warning: level.xml:1:101: <XImage id=\"wood\">, field Width: \"wide\" is no XUInt; 0 written\n"
               "Error: XImage wood has no integer Width\n"
               "  at level.xml:1:173 in <XImage id=\"wood\">, field Data\n",
       "", 2, {}},
      {"image with more levels than a picture carries",
       [](const TempDir& d) {
         d.Write("level.xml", ImageArchive("<Width>1</Width><Height>1</Height><MipLevels>33</MipLevels>"
                                           "<Format>1</Format>"));
         d.Write("wood.png", "any bytes");
       },
       {"level.xml"},
       kGame + "Error: XImage wood MipLevels 33 is more than a picture can carry\n"
               "  at level.xml:1:171 in <XImage id=\"wood\">, field Data\n",
       "", 2, {}},
      {"damaged PNG file",
       [fields](const TempDir& d) {
         d.Write("level.xml", ImageArchive(fields));
         d.Write("wood.png", "not a picture");
       },
       {"level.xml"}, kGame, "Cannot read \"wood.png\": PNG header: the file is not a PNG (its signature is wrong)\n", 1, {}},
      {"archive that is not well-formed XML",
       [](const TempDir& d) {
         d.Write("level.xml", "<?xml version=\"1.0\"?>\n<xomArchive>\n  <xomObjects>\n    <XNode id=\"a\"></XNod>\n");
       },
       {"level.xml"}, kGame, "level.xml:4:19: the end tag </XNod> does not match the start tag <XNode> of line 4\n", 1, {}},
      {"archive in an unknown encoding",
       [](const TempDir& d) {
         d.Write("level.xml", "<?xml version=\"1.0\" encoding=\"X-NOPE\"?>\n<xomArchive/>\n");
       },
       {"level.xml"}, kGame, "level.xml: the archive's encoding \"X-NOPE\" is not supported\n", 1, {}},
      {"archive with bytes its encoding does not allow",
       [](const TempDir& d) {
         // Line 2, column 13 opens a two-byte character whose second byte is not valid.
         d.Write("level.xml", "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\n<xomArchive>\x82</xomArchive>\n");
       },
       {"level.xml"}, kGame, "level.xml:2:13: bytes that are not valid Shift_JIS; was the file saved in another encoding?\n", 1, {}},
  };
  for (const Row& row : rows) Check(row);
}

// "-verify": the Verify line comes after the progress line, exit 3 when the
// outputs do not convert back, and the outputs stay in place either way.
// Offsets: with one type and no texts, the fixed part is the header (64),
// the type record (64), the GUID and SCHM blocks (16 each) and a string
// table of the empty text alone (17), so the first container's "CTNR" is at
// byte 177, its header at 181 and its fields from 184.
TEST(Messages, Verify) {
  const std::string done = "... conversion level.xom >> level.xml done.\n";
  // The scheme's GUIDs: the writer takes each type's GUID from the scheme.
  auto guid = [](uint8_t last) { return test::GuidBytes(0, 0, 0, {0, 0, 0, 0, 0, 0, 0, last}); };
  const test::Guid16 node = guid(1), light = guid(2), image = guid(5);
  // A float that 7 significant digits do not carry: 1 + 2^-23 is written "1".
  const Fields next_after_one = Fields().U32(0x3F800001);
  // The root meets container 3 first and 3 meets 2, so the archive holds them
  // in the order 1, 3, 2, and without "Xid" they come back in that order.
  const XomBuilder met_out_of_order = XomBuilder().Type("XNode", 1, 3, node).Ctnr(Node(3)).Ctnr(Node()).Ctnr(Node(2));
  const Row rows[] = {
      {"archive that converts back",
       [&](const TempDir& d) { WriteXom(d, "level.xom", XomBuilder().Type("XNode", 1, 1, node).Ctnr(Node())); },
       {"level.xom", "-verify"}, kGame + done + "Verify: level.xom converts back byte for byte.\n", "", 0,
       {"level.xml"}},
      {"type record whose GUID is not the scheme's",
       [](const TempDir& d) { WriteXom(d, "level.xom", OneNode()); },
       // The last GUID byte of the first type record: 64 + 16 + 15.
       {"level.xom", "-verify"},
       kGame + done + "Verify: level.xom differs from its round trip at byte 95: type table.\n", "", 3,
       {"level.xml"}},
      {"bytes left over in a container",
       [&](const TempDir& d) { WriteXom(d, "level.xom", XomBuilder().Type("XNode", 1, 1, node).Ctnr(Node().U8(0xEE))); },
       {"level.xom", "/VERIFY"},
       kGame + "Error: XNode Size: 5 <> 6\n" + done +
           "Verify: level.xom differs from its round trip at byte 186: container 1 XNode (id \"id-0\"), end of "
           "container.\n",
       "", 3, {"level.xml"}},
      {"float written with too few digits",
       [&](const TempDir& d) { WriteXom(d, "level.xom", XomBuilder().Type("XLight", 1, 1, light).Ctnr(next_after_one)); },
       {"level.xom", "-verify"},
       kGame + done +
           "Verify: level.xom differs from its round trip at byte 184: container 1 XLight (id \"id-0\"), Value.\n",
       "", 3, {"level.xml"}},
      {"float written with every digit",
       [&](const TempDir& d) { WriteXom(d, "level.xom", XomBuilder().Type("XLight", 1, 1, light).Ctnr(next_after_one)); },
       {"level.xom", "-verify", "-xfloat"}, kGame + done + "Verify: level.xom converts back byte for byte.\n", "", 0,
       {"level.xml"}},
      {"containers met out of slot order",
       [&](const TempDir& d) { WriteXom(d, "level.xom", met_out_of_order); },
       {"level.xom", "-verify"},
       // The root's reference to container 3 comes back as 2: its second field.
       kGame + done +
           "Verify: level.xom differs from its round trip at byte 185: container 1 XNode (id \"id-0\"), Next.\n",
       "", 3, {"level.xml"}},
      {"containers met out of slot order, with Xid",
       [&](const TempDir& d) { WriteXom(d, "level.xom", met_out_of_order); },
       {"level.xom", "-verify", "-id"}, kGame + done + "Verify: level.xom converts back byte for byte.\n", "", 0,
       {"level.xml"}},
      {"string table entry held twice",
       [&](const TempDir& d) {
         // The image names entry 2; the writer keeps one entry per text, so
         // the table's count (byte 164, after "STRS") comes back as 2.
         Fields f;
         f.Var(2).U32(0).U32(0).U32(0).U32(0).Var(0);
         WriteXom(d, "level.xom", XomBuilder().Type("XImage", 1, 1, image).String("wood.tga").String("wood.tga").Ctnr(f));
       },
       {"level.xom", "-verify"},
       kGame + done + "Verify: level.xom differs from its round trip at byte 164: string table.\n", "", 3,
       {"level.xml"}},
      {"container nothing references",
       [&](const TempDir& d) {
         WriteXom(d, "level.xom", XomBuilder().Type("XNode", 1, 3, node).Ctnr(Node(3)).Ctnr(Node()).Ctnr(Node()));
       },
       {"level.xom", "-verify"},
       // Container 2 starts after the root's 9 bytes; it never got an id.
       kGame + "Warning: Loaded 2 of 3\n" + done +
           "Verify: level.xom differs from its round trip at byte 186: container 2 XNode (id \"\"), CTNR.\n",
       "", 3, {"level.xml"}},
      {"scheme whose GUID the writer cannot read",
       [](const TempDir& d) {
         // Reading a XOM file never looks at the scheme's GUIDs; writing one does.
         std::string scheme = kScheme;
         const std::string readable = "{00000000-0000-0000-0000-000000000001}";
         scheme.replace(scheme.find(readable), readable.size(), "one");
         d.Write("XOMSCHM.dat", scheme);
         WriteXom(d, "level.xom", OneNode());
       },
       {"level.xom", "-verify"},
       kGame + done +
           "Verify: level.xom does not convert back: Error: 'one' is not a valid GUID value (attribute \"guid\" of "
           "<XNode> in the scheme)\n",
       "", 3, {"level.xml"}},
      {"run that fails before writing",
       [](const TempDir& d) { WriteXom(d, "level.xom", XomBuilder().Type("XLight", 1, 1).Ctnr(Fields().U16(0))); },
       {"level.xom", "-verify"}, kGame + "Error: Out of container when read XFloat of XContainer[1]: XLight\n", "",
       2, {}},
      {"GUID export ignores -verify",
       [](const TempDir& d) { WriteXom(d, "level.xom", OneNode()); },
       {"level.xom", "-g", "-verify"}, kGame + "... export GUID level.xom >> level_GUID.xml done.\n", "", 0,
       {"level_GUID.xml"}},
      {"archive input ignores -verify",
       [](const TempDir& d) {
         d.Write("level.xml", "<xomArchive><xomTypes><XNode/></xomTypes><xomObjects><XNode id=\"id-0\"><Next/></XNode>"
                              "</xomObjects></xomArchive>\n");
       },
       {"level.xml", "-verify"}, kGame + "... conversion level.xml >> level.xom done.\n", "", 0, {"level.xom"}},
  };
  for (const Row& row : rows) Check(row);
}

// The shipped demo verifies, with its textures as Base64 text and as PNG
// pictures, which the check reads back from disk.
TEST(Messages, VerifyShippedDemo) {
  const std::string examples = std::string(QUARVEL_SOURCE_DIR) + "/examples/";
  auto make = [&](const TempDir& d) {
    d.Write("XOMSCHM.dat", test::SlurpFile(examples + "XOMSCHM.dat"));
    d.Write("demo.xml", test::SlurpFile(examples + "demo.xml"));
    TempDir capture;
    const ProcessResult r = test::RunBinaryIn(QUARVEL_BINARY, d.Path(), {"demo.xml"}, capture.Path());
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  };
  const std::string out =
      kGame + "... conversion demo.xom >> demo.xml done.\nVerify: demo.xom converts back byte for byte.\n";
  const Row rows[] = {
      {"texture data as text", make, {"demo.xom", "-verify", "-out", "edit/demo.xml"}, out, "", 0,
       {"edit", "edit/demo.xml"}},
      {"texture data as pictures", make, {"demo.xom", "-verify", "-out", "edit/demo.xml", "-ximg-file", "png"}, out,
       "", 0, {"edit", "edit/demo.xml", "edit/crate.png", "edit/glow.png"}},
  };
  for (const Row& row : rows) Check(row);
}

}  // namespace
}  // namespace quarvel
