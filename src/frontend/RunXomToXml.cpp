// XOM file -> XML archive: load, decode from the root, save beside the input
// (or under "-out"); with "-verify", convert what was written back and
// compare it with the input.
#include <string>

#include "decode/XmlArchive.h"
#include "frontend/Runs.h"
#include "frontend/Verify.h"
#include "image/ImageTransfer.h"
#include "util/Errors.h"
#include "util/FileIO.h"
#include "xom/Xom.h"

namespace quarvel {

int RunXomToXml(const Settings& settings, const Scheme& scheme, Diagnostics& diagnostics) {
  // An unknown "-ximg-file" kind ends the run before anything is read or written.
  DecodeOptions options;
  options.Images = settings.ImageSettings;
  options.Images.ImageFormat = CheckedImageFormat(settings.ImageSettings.ImageFormat);
  TXom doc;
  // The boundary rules of the load depend on the game.
  doc.LoadXomFileName(settings.InputFileName, settings.Dialect, diagnostics);
  options.WithTypes = !settings.GameFormat;
  options.LogReading = settings.LogReading;
  options.ExportXid = settings.ExportXid;
  options.FullPrecisionFloats = settings.FullPrecisionFloats;
  // The check names the field of a differing byte from where the decode
  // found each field; without "-verify" nothing is recorded.
  FieldTrace trace;
  if (settings.Verify) options.Trace = &trace;

  // Checked before anything is written (image files included): the output
  // never replaces the input.
  const std::string output = CheckedOutputName(settings, OutputNameFor(settings, ".xml"));
  options.Images.KeepFiles = {settings.InputFileName, output, settings.SchemeFileName};
  const XmlArchiveText archive = BuildXmlArchive(doc, scheme, options, diagnostics);

  if (settings.OutputOption) {
    const std::string dir = DirectoryPart(output);
    if (!dir.empty() && !DirectoryExists(dir)) CreateDirectoryOneLevel(dir);
  }
  SaveXmlArchive(output, archive);
  const std::string name = FileNamePart(settings.InputFileName);
  // Printed once the file is in place, so a failed write is never shown as done.
  diagnostics.Progress("... conversion " + name + " >> " + FileNamePart(output) + " done.");
  if (!settings.Verify) return kExitOk;

  // The outputs are in place and stay there whatever the check finds.
  const VerifyOutcome outcome = VerifyRoundTrip(name, output, doc, archive, scheme, trace);
  if (outcome.same) {
    diagnostics.Progress(outcome.line);
    return kExitOk;
  }
  diagnostics.Warning(outcome.line);
  return kExitDiffers;
}

}  // namespace quarvel
