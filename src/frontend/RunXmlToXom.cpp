// The XML-to-XOM run: an archive becomes the XOM file it describes.
#include <memory>

#include "encode/ArchiveReader.h"
#include "encode/Assembly.h"
#include "scheme/SchemePlaces.h"
#include "frontend/Runs.h"
#include "util/Errors.h"
#include "util/FileIO.h"
#include "xom/Xom.h"

namespace quarvel {

void RunXmlToXom(const Settings& settings, const Scheme& scheme, Diagnostics& diagnostics) {
  // The name really written: the writer appends ".xom" to a name without an
  // extension. Checked before anything is read, so the input is never replaced.
  std::string output = OutputNameFor(settings, ".xom");
  std::string written = ExtensionOf(output).empty() ? output + ".xom" : output;
  CheckedOutputName(settings, written);

  auto archive = std::make_unique<Archive>();
  LoadArchiveFile(settings.InputFileName, *archive);
  // Only these two children of the root are read, by exact name; the root's
  // own name is not examined.
  pugi::xml_node root = archive->document.document_element();
  pugi::xml_node types = root.child("xomTypes");
  pugi::xml_node objects = root.child("xomObjects");
  const ArchivePlaces places(*archive);
  if (!objects) {
    RunError error("Error: xomObjects not found in " + FileNamePart(settings.InputFileName));
    error.where = "  at " + places.Describe(root);
    throw error;
  }

  TXom doc;
  EncodeOptions options;
  options.LogReading = settings.LogReading;
  options.Places = &places;
  const SchemePlaces scheme_places(settings.SchemeFileName);
  options.SchemeFilePlaces = &scheme_places;
  BuildFromXml(doc, types, objects, scheme, options, diagnostics);
  // The containers own their bytes now; the archive is not needed for the
  // save, which makes one more copy of everything.
  archive.reset();

  if (settings.OutputOption) {
    std::string dir = DirectoryPart(output);
    if (!dir.empty() && !DirectoryExists(dir)) CreateDirectoryOneLevel(dir);
  }
  doc.SaveToFile(written);
  // Printed once the file is in place, so a failed write is never shown as done.
  diagnostics.Progress("... conversion " + FileNamePart(settings.InputFileName) + " >> " + FileNamePart(output) + " done.");
}

}  // namespace quarvel
