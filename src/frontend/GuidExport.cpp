#include "frontend/GuidExport.h"

#include "frontend/Runs.h"
#include "platform/FileIO.h"
#include "util/GuidText.h"
#include "xml/XmlWriter.h"

namespace quarvel {

std::string RenderGuidList(const TXom& doc) {
  std::string out;
  XmlWriter xml(out, XmlWriter::LineEnd::CRLF);
  xml.Declaration();
  xml.Open("xomSCHM", /*short_form_when_empty=*/true);
  for (const XomTypeEntry& entry : doc.Handle.Types) {
    xml.Open(entry.Name(), /*short_form_when_empty=*/true);
    xml.Attribute("guid", GuidText(entry.Guid()));
    xml.Attribute("Xver", static_cast<int64_t>(entry.Xver()));
    if (entry.Count() == 0) xml.Text("0");
    xml.Close();
  }
  xml.Close();
  return out;
}

void RunGuidExport(const Settings& settings, Diagnostics& diagnostics) {
  // The name is checked first: a run that may not write does not load either.
  // No directory is created for it.
  std::string output = CheckedOutputName(settings, OutputNameFor(settings, "_GUID.xml"));
  TXom doc;
  // The boundary rules used while cutting containers depend on the game.
  // Errors inside the file are reported by the load; the list is written
  // from the type table as read.
  doc.LoadXomFileName(settings.input_file_name, settings.dialect, diagnostics);
  WriteFileAtomic(output, RenderGuidList(doc));
  // Printed only once the file is in place, so a failed write is never shown as done.
  diagnostics.Progress("... export GUID " + FileNamePart(settings.input_file_name) + " >> " + FileNamePart(output) +
                       " done.");
}

}  // namespace quarvel
