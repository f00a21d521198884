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
// pieces in archive order, which the save writes one after the other.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quarvel {

class Scheme;
class TXom;

struct XmlArchiveText {
  std::string buffer;                    // the text, in the order written
  std::vector<std::string_view> pieces;  // views of `buffer`: the archive, in order

  // The archive as one string (tests; the run saves the pieces).
  std::string Joined() const;
};

// Builds the archive text of a loaded document: the type list (unless
// `with_types` is false, as under "-cl"), then the objects decoded from the
// document's root. Sets DecodedCount and prints "Error: Loaded %d of %d" or
// "Warning: Loaded %d of %d" when it differs from the number of containers.
// Throws RunError ("Error: Try read %s type [%d]", a root that names no loaded
// container, and the decoder's errors).
XmlArchiveText BuildXmlArchive(TXom& doc, const Scheme& scheme, bool with_types);

}  // namespace quarvel
