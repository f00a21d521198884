// XOM file -> XML archive: load, decode from the root, save beside the input
// (or under "-out").
#include <string>

#include "decode/XmlArchive.h"
#include "frontend/Runs.h"
#include "image/ImageTransfer.h"
#include "util/FileIO.h"
#include "xom/Xom.h"

namespace quarvel {

void RunXomToXml(const Settings& settings, const Scheme& scheme, Diagnostics& diagnostics) {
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
  // Printed once the file is in place, so a failed write is never shown as done.
  diagnostics.Progress("... conversion " + FileNamePart(settings.InputFileName) + " >> " + FileNamePart(output) + " done.");
}

}  // namespace quarvel
