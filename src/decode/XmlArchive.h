// The XML archive of a XOM document: its skeleton and the text as written.
//
//   <?xml version="1.0" encoding="utf-8"?>
//   <xomArchive>
//     <xomTypes Xver="1">            (left out with "-cl"; Xver only when the
//       <XGroup/>                     header's Version is not 0x2000000)
//       <XShape Xver="3"/>           (Xver only when it differs from the scheme's)
//     </xomTypes>
//     <xomObjects>
//       ... one object element per decoded container, the root's first ...
//     </xomObjects>
//   </xomArchive>
//
// The whole text is built in memory by the XML writer and saved once by the
// run. Elements that finish out of order (a container finishes after those it
// meets first but comes before them) are not moved: the text is handed on as
// pieces in archive order, which the save writes one after the other. Large
// packed lists of numbers or raw bytes (vertex and texture data) are pieces
// of the document's bytes, turned into text slice by slice as they are
// saved, so that lists of many megabytes are never held as text.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <map>
#include <vector>

#include "decode/ObjectDecoder.h"
#include "util/Diagnostics.h"

namespace quarvel {

class Scheme;
class TXom;

// A packed list whose text belongs in the archive before pieces[before]
// (and after any earlier such lists).
struct LateList {
  size_t before = 0;
  PackedList list;
};

// The archive of a document, valid while the document lives.
struct XmlArchiveText {
  std::string buffer;                   // the text, in the order written
  std::vector<std::string_view> pieces;  // views of `buffer`: the archive, in order
  std::vector<LateList> lists;           // in order, between the pieces
  int64_t object_count = 0;              // object elements: containers decoded
  std::map<int64_t, uint64_t> stayed_base64;  // textures by format, see DecodedObjects

  // The archive as one string (tests; the run saves the pieces).
  std::string Joined() const;
};

// Writes the archive as the file `path` (through a temporary file).
// With `spare_core`, the text of long lists is made on two cores while
// this thread writes what is made.
void SaveXmlArchive(const std::string& path, const XmlArchiveText& archive, bool spare_core = false);
// Hands the archive's text to `write`, in order, in runs of pieces (views
// valid during the call).
void WriteXmlArchive(const XmlArchiveText& archive,
                     const std::function<void(std::span<const std::string_view>)>& write, bool spare_core = false);

// Builds the archive text of a loaded document: the type list (unless
// options.with_types is false, as under "-cl"), then the objects decoded from
// the document's root. Reports an error (more) or a warning (fewer) when
// the number of objects differs from the number of containers. Throws
// RunError (a type the scheme cannot read, a root that names no loaded
// container, and the decoder's errors).
XmlArchiveText BuildXmlArchive(TXom& doc, const Scheme& scheme, const DecodeOptions& options,
                               Diagnostics& diagnostics);

}  // namespace quarvel
