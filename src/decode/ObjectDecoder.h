// The object decoder: turns the containers of a loaded XOM document into the
// object elements of the XML archive, one per container reached from the root.
//
// Each container's type is looked up in the scheme and its fields are read in
// the type's field order. A reference ("href") names another container, which
// gets its element (and its id) when it is first met; so the elements follow
// the order in which containers are first met, each parent before the
// containers it meets first, and ids are made from a prefix and a run-wide
// counter in that same order.
//
// Object element of one container (written at indentation depth 2, inside
// xomObjects):
//   <TypeName id=".." [Xid=".."] [NoCntr="true"] [Zver=".."]> field elements </TypeName>
//
// Ids: "<prefix>-<counter>", unique in the archive, made as ContainerIds.h
// describes. Every container is decoded once; a second reference yields its
// id.
//
// Reading is bounded by each container's bytes: a count that the remaining
// bytes cannot hold, a reference outside the container list, or a value past
// the end ends the run with an "Error:" line (RunError).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <map>
#include <vector>

#include "image/ImageSettings.h"
#include "scheme/ValueCodec.h"
#include "util/Diagnostics.h"

namespace quarvel {

class Scheme;
class TXom;
struct SchemeType;
struct TContainer;

// Where the fields of each decoded container lie, recorded when a decode is
// given one (DecodeOptions::Trace), so that a byte of the file can be named
// by the field that holds it. One mark per top-level field element, at the
// position of its first byte, and one mark with an empty field name where
// the container's last field ended (the bytes from there on are left over).
// Offsets count from the container's Data, so the 3-byte container header
// comes before the first field. A container's marks rise in offset; marks of
// containers decoded in turn may interleave. The field names point into the
// scheme, which must outlive the trace.
struct FieldTrace {
  struct Mark {
    int32_t container = 0;   // the container's Index (its slot)
    size_t offset = 0;       // from the container's Data
    std::string_view field;  // empty: the end of what the scheme reads
  };
  std::vector<Mark> marks;
};

// The settings of one XOM-to-XML conversion, from the command line.
struct DecodeOptions {
  bool with_types = true;             // the xomTypes list; off under "-cl"
  bool log_reading = false;           // "-l": a line per container as it is met
  bool export_xid = false;            // "-id": each object's "Xid"
  bool full_precision_floats = false;  // "-xfloat"
  TXImg images;                      // "-ximg-file" and "-ximg-dir"; image_format in lower case
  FieldTrace* trace = nullptr;       // when set, receives where each container's fields lie
};

// The scheme type of a container and the name of its element. A type
// outside the catalogue is looked up by the name in the file's type table
// first (completed through the scheme, as the type list does), so a type
// that a scheme adds converts both ways; otherwise the catalogue's name
// stands. The type is null when the scheme lacks it.
std::pair<const SchemeType*, std::string_view> ContainerElementType(const TXom& doc, const Scheme& scheme,
                                                                    const TContainer& c);

// A stretch of the object elements' text: `length` bytes of `out` at
// `offset`, or, when `list` is not kText, the text of the packed list
// DecodedObjects::lists[list] of the XOM file's bytes, which is not in `out`
// (see DecodeObjects). Kept small: a graph of many containers has a piece
// or more for each.
struct TextPiece {
  static constexpr uint32_t kText = UINT32_MAX;
  size_t offset = 0;
  size_t length = 0;
  uint32_t list = kText;
};

// Writes to `out` the object elements of `root` and of every container it
// reaches, at indentation depth 2, and returns where they are: stretches
// that, taken in the order returned, give the elements in archive order
// (elements finished out of order are not moved). Large packed lists of
// numbers or raw bytes (vertex data, texture data) are left out of `out`:
// their pieces name the document's bytes, whose text is made as the archive
// is saved, so the document must outlive the pieces.
// The elements belong at the start of a line inside an open xomObjects
// element. Stores each decoded container's id in its XmlId. The log lines
// and the size lines go to `diagnostics`.
//
// The decode does not recurse per reference: a chain of references of any
// length uses heap memory only, so no file can overflow the call stack.
struct DecodedObjects {
  std::vector<TextPiece> pieces;
  std::vector<PackedList> lists;  // the lists the pieces name
  int64_t count = 0;  // object elements written
  // Textures that stayed Base64 text although pictures were asked for, by format.
  std::map<int64_t, uint64_t> stayed_base64;
};
DecodedObjects DecodeObjects(TXom& doc, const Scheme& scheme, TContainer& root, std::string& out,
                             const DecodeOptions& options, Diagnostics& diagnostics);

}  // namespace quarvel
