// XOM file -> XML archive: load, decode from the root, save beside the input
// (or under "-out"); with "-verify", convert what was written back and
// compare it with the input.
#include <cstdio>
#include <string>
#include <unordered_set>

#include "decode/XmlArchive.h"
#include "frontend/Runs.h"
#include "frontend/Verify.h"
#include "image/ImageTransfer.h"
#include "util/Errors.h"
#include "util/AsciiText.h"
#include "platform/FileBuffer.h"
#include "platform/FileIO.h"
#include "xom/Xom.h"

namespace quarvel {

namespace {

bool EndsInPictureKind(std::string_view text) {
  if (text.size() < 4 || text[text.size() - 4] != '.') return false;
  const std::string kind = AsciiLower(text.substr(text.size() - 3));
  return kind == "png" || kind == "tga" || kind == "dds" || kind == "bin";
}

// `text` with the five references the archive writer uses turned back into
// their characters.
std::string XmlUnescaped(std::string_view text) {
  static constexpr std::pair<std::string_view, char> kReferences[] = {
      {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&apos;", '\''}, {"&quot;", '"'}};
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    bool replaced = false;
    if (text[i] == '&')
      for (const auto& [reference, c] : kReferences)
        if (text.substr(i, reference.size()) == reference) {
          out += c;
          i += reference.size() - 1;
          replaced = true;
          break;
        }
    if (!replaced) out += text[i];
  }
  return out;
}

// The element texts of an archive written earlier that name a picture or
// "bin" file (lower case): the image files that archive owns, which its
// replacement may replace. Any other file keeps its content. An archive that
// cannot be read owns nothing.
std::unordered_set<std::string> PicturesNamedIn(const std::string& archive_path) {
  std::unordered_set<std::string> names;
  std::string text;
  try {
    const FileBuffer bytes = FileBuffer::Read(archive_path);
    text.assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  } catch (const IoError&) {
    return names;
  }
  // A path is the whole text of its element: between a ">" and the next "<".
  constexpr size_t kLongestPath = 4096;
  for (size_t open = text.find('>'); open != std::string::npos; open = text.find('>', open + 1)) {
    const size_t close = text.find('<', open + 1);
    if (close == std::string::npos) break;
    const std::string_view value(text.data() + open + 1, close - open - 1);
    if (value.size() <= kLongestPath && EndsInPictureKind(value)) names.insert(AsciiLower(XmlUnescaped(value)));
    open = close;
  }
  return names;
}

}  // namespace

std::string StayedBase64Line(const std::map<int64_t, uint64_t>& by_format, const std::string& where) {
  uint64_t total = 0;
  std::string formats;
  for (const auto& [format, count] : by_format) {
    total += count;
    formats += (formats.empty() ? "" : ", ") + std::to_string(count) + " of " + ImageFormatName(format);
  }
  return std::to_string(total) + (total == 1 ? " texture" : " textures") + " stayed Base64 text" + where + ": " +
         formats;
}

int RunXomToXml(const Settings& settings, const Scheme& scheme, Diagnostics& diagnostics, RunFacts* facts) {
  // An unknown "-ximg-file" kind ends the run before anything is read or written.
  DecodeOptions options;
  options.images = settings.image_settings;
  options.images.image_format = CheckedImageFormat(settings.image_settings.image_format);
  TXom doc;
  // The boundary rules of the load depend on the game.
  doc.LoadXomFileName(settings.input_file_name, settings.dialect, diagnostics);
  options.with_types = !settings.game_format;
  options.log_reading = settings.log_reading;
  options.export_xid = settings.export_xid;
  options.full_precision_floats = settings.full_precision_floats;
  // The check names the field of a differing byte from where the decode
  // found each field; without "-verify" nothing is recorded.
  FieldTrace trace;
  if (settings.verify) options.trace = &trace;

  // Checked before anything is written (image files included): the output
  // never replaces the input. On standard output the pixel data stay Base64
  // text: the archive is all there is.
  const std::string output =
      settings.output_to_stdout ? std::string("-") : CheckedOutputName(settings, OutputNameFor(settings, ".xml"));
  if (settings.output_to_stdout) options.images.extract_images = false;
  options.images.keep_files = {settings.input_file_name, output, settings.scheme_file_name};
  if (options.images.extract_images && FileExists(output)) options.images.replaceable_files = PicturesNamedIn(output);
  const XmlArchiveText archive = BuildXmlArchive(doc, scheme, options, diagnostics);

  if (settings.output_to_stdout) {
    WriteXmlArchive(archive, [](std::span<const std::string_view> run) {
      for (std::string_view piece : run)
        if (std::fwrite(piece.data(), 1, piece.size(), stdout) != piece.size())
          throw IoError(IoErrorKind::StandardOutput);
    }, !settings.cores_taken);
    if (std::fflush(stdout) != 0) throw IoError(IoErrorKind::StandardOutput);
  } else {
    if (settings.output_option) {
      const std::string dir = DirectoryPart(output);
      if (!dir.empty() && !DirectoryExists(dir)) CreateDirectoryOneLevel(dir);
    }
    SaveXmlArchive(output, archive, !settings.cores_taken);
  }
  const std::string name = FileNamePart(settings.input_file_name);
  // Printed once the file is in place, so a failed write is never shown as done.
  diagnostics.Progress("... conversion " + name + " >> " + FileNamePart(output) + " done.");
  if (!archive.stayed_base64.empty()) diagnostics.Progress(StayedBase64Line(archive.stayed_base64) + ".");
  if (facts) facts->stayed_base64 = archive.stayed_base64;
  if (!settings.verify) return kExitOk;

  // The outputs are in place and stay there whatever the check finds.
  const VerifyOutcome outcome = VerifyRoundTrip(name, output, doc, archive, scheme, trace);
  if (outcome.same) {
    diagnostics.Progress(outcome.line);
    return kExitOk;
  }
  diagnostics.Warning(outcome.line);
  if (facts) facts->verify_group = outcome.group;
  return kExitDiffers;
}

}  // namespace quarvel
