// XOM file -> XML archive: load, decode from the root, save beside the input
// (or under "-out").
#include <string>

#include "decode/XmlArchive.h"
#include "frontend/Runs.h"
#include "image/ImageTransfer.h"
#include "util/Console.h"
#include "util/FileIO.h"
#include "xom/Xom.h"

namespace quarvel {

void RunXomToXml(const Settings& settings, const Scheme& scheme) {
  // An unknown "-ximg-file" kind ends the run before anything is read or written.
  const std::string image_format = CheckedImageFormat(settings.ImageSettings.ImageFormat);
  TXom doc;
  doc.Game = settings.Game;  // the boundary rules of the load depend on the game
  doc.LoadXomFileName(settings.InputFileName);
  doc.LogReading = settings.LogReading;
  doc.ExportXid = settings.ExportXid;
  doc.ImageSettings = settings.ImageSettings;
  doc.ImageSettings.ImageFormat = image_format;
  doc.FullPrecisionFloats = settings.FullPrecisionFloats;

  // Checked before anything is written (image files included): the output
  // never replaces the input.
  const std::string output = CheckedOutputName(settings, OutputNameFor(settings, ".xml"));
  doc.ImageSettings.KeepFiles = {settings.InputFileName, output, settings.SchemeFileName};
  const XmlArchiveText archive = BuildXmlArchive(doc, scheme, !settings.GameFormat);

  if (settings.OutputOption) {
    const std::string dir = DirectoryPart(output);
    if (!dir.empty() && !DirectoryExists(dir)) CreateDirectoryOneLevel(dir);
  }
  SaveXmlArchive(output, archive);
  // Printed once the file is in place, so a failed write is never shown as done.
  PrintLine("... conversion " + FileNamePart(settings.InputFileName) + " >> " + FileNamePart(output) + " done.");
}

}  // namespace quarvel
