// The XML-to-XOM run: an archive becomes the XOM file it describes.
#include <memory>

#include "encode/ArchiveReader.h"
#include "encode/Assembly.h"
#include "scheme/SchemePlaces.h"
#include "frontend/Runs.h"
#include "util/Errors.h"
#include "platform/FileIO.h"
#include "xom/Xom.h"

namespace quarvel {

namespace {

void Replay(const CollectedDiagnostics& held, Diagnostics& diagnostics) {
  for (const Message& m : held.messages) diagnostics.Report(m.kind, m.text, m.place ? &*m.place : nullptr);
}

}  // namespace

void RunXmlToXom(const Settings& settings, const Scheme& scheme, Diagnostics& diagnostics) {
  // The name really written (the writer appends ".xom" to a name without an
  // extension), checked before anything is read, so the input is never replaced.
  std::string output = OutputNameFor(settings, ".xom");
  std::string written = XomFileName(output);
  CheckedOutputName(settings, written);

  auto archive = std::make_unique<Archive>();
  LoadArchiveFile(settings.input_file_name, *archive,
                  settings.cores_taken ? ArchiveCheck::InLine : ArchiveCheck::OnItsOwnThread);
  const ArchivePlaces places(*archive);
  // Messages wait until the archive is known to be well-formed: for one
  // that is not, the fault is all the user needs to see.
  CollectedDiagnostics held;
  TXom doc;
  try {
    const ArchiveOutline& outline = archive->Outline();
    if (!outline.complete) {
      archive->RequireWellFormed();
      throw RunError(ErrorKind::StructureNotFollowed, {FileNamePart(settings.input_file_name)});
    }
    // Only these two children of the root are read, by exact name; the
    // root's own name is not examined.
    if (!outline.objects) {
      RunError error(ErrorKind::ObjectsNotFound, {FileNamePart(settings.input_file_name)});
      error.Locate(places.SourcePlaceOfOffset(outline.root->begin));
      throw error;
    }
    EncodeOptions options;
    options.log_reading = settings.log_reading;
    options.spare_core = !settings.cores_taken;
    options.places = &places;
    const SchemePlaces scheme_places(settings.scheme_file_name);
    options.scheme_file_places = &scheme_places;
    BuildFromXml(doc, *archive, scheme, options, held);
    archive->RequireWellFormed();
  } catch (...) {
    archive->RequireWellFormed();
    Replay(held, diagnostics);
    throw;
  }
  Replay(held, diagnostics);
  // The containers own their bytes now; the archive is not needed for the
  // save, which writes the containers from where they are.
  archive.reset();

  if (settings.output_option) {
    std::string dir = DirectoryPart(output);
    if (!dir.empty() && !DirectoryExists(dir)) CreateDirectoryOneLevel(dir);
  }
  doc.SaveToFile(written);
  // Printed once the file is in place, so a failed write is never shown as done.
  diagnostics.Progress("... conversion " + FileNamePart(settings.input_file_name) + " >> " + FileNamePart(output) +
                       " done.");
}

}  // namespace quarvel
