// "-verify": converts the archive a run wrote back to a XOM file in memory,
// as the XML-to-XOM run would, and compares it with the input file.
//
// The round trip uses exactly what the run wrote: the archive's text and,
// through the names in that text, the picture files on disk, with the same
// scheme. Its own messages are dropped; an error that would end it is
// itself a difference.
//
// The first differing byte is named by its place in the input file:
//   the header, the type table and the GUID and SCHM blocks after it
//     -> "type table" (the archive's type list makes all of them)
//   the STRS block, offsets and texts -> "string table"
//   a container -> container <slot> <element name> (id "<its id>"), and
//     "CTNR" (the prefix), "container header" (the 3 bytes after it), the
//     name of the top-level field whose bytes hold the offset, or "end of
//     container" for bytes after the last field the scheme reads
//   bytes after the last container -> "after the last container"
//   past the input's end (the round trip is longer) -> "end of file"
// A container that nothing references is not in the archive at all, so
// the round trip lacks it, and the header's counts, the type table and
// often the string table differ because of it: such a container (the first
// in the file) is named before any other difference, at its first byte,
// with the id "" since it never got one.
#pragma once

#include <cstdint>
#include <string>

namespace quarvel {

class Scheme;
class TXom;
struct FieldTrace;
struct XmlArchiveText;

struct VerifyOutcome {
  bool same = false;
  std::string line;  // the "Verify: ..." line
  // For a difference, what holds the first one: the element name of its
  // container's type, or the part of the file ("type table", "string
  // table", "after the last container", "end of file"), or "does not convert
  // back". Summaries group the differing files by it.
  std::string group;
};

// `name` names the input in the line, `archive_path` names the written
// archive in the messages of a failed parse. `doc` is the loaded input,
// decoded into `archive` with `trace` recording its fields.
VerifyOutcome VerifyRoundTrip(const std::string& name, const std::string& archive_path, const TXom& doc,
                              const XmlArchiveText& archive, const Scheme& scheme, const FieldTrace& trace);

// The place of byte `offset` of the input file `doc`, as the Verify line
// names it (see above).
std::string PlaceOfByte(const TXom& doc, const Scheme& scheme, const FieldTrace& trace, uint64_t offset);

}  // namespace quarvel
