// Container numbering and assembly: the top level of turning an archive into
// a XOM document.
//
// BuildFromXml resets the document, builds the type table, makes one pending
// container per object element whose name is in the table, sorts them into
// file order (by type-table position, then by "Xid" or creation order),
// records the count and the root, and encodes from the root. Afterwards the
// document can be saved as it is.
#pragma once

#include <pugixml.hpp>

#include <cstdint>

#include "util/Diagnostics.h"

namespace quarvel {

class TXom;
class Scheme;
class Archive;

class ArchivePlaces;
class SchemePlaces;

// The settings of one XML-to-XOM conversion, from the command line.
struct EncodeOptions {
  bool log_reading = false;  // "-l": a line per container as its encoding begins
  bool spare_core = false;   // long lists of numbers may be read on a second thread
  // Where warnings and errors point: the places of the archive being
  // converted and of the scheme (none: messages name no place).
  const ArchivePlaces* places = nullptr;
  const SchemePlaces* scheme_file_places = nullptr;
};

// One object element's place in the file, before the containers exist. Its
// fields become the container's fields of the same names (type_index its
// TypeIndex, and so on).
struct PendingContainer {
  int32_t type_index = 0;  // entry in the type table
  int32_t sort_key = 0;    // "Xid" when given, else the creation number
  int32_t index = 0;       // creation number, from 1
  int32_t zver = 0;        // "Zver", 0 when absent
  bool has_ctnr = true;    // no "NoCntr" attribute
  std::string_view id;     // "id", empty when absent
  uint32_t element = 0;    // the object element: its index in the archive's outline
};

// The order of the file: smaller type-table position first, then smaller
// sort_key. Negative when `a` comes first, positive when `b` does, 0 when the
// two are equal (their order is then not defined).
int CompareContainers(const PendingContainer& a, const PendingContainer& b);

// Fills the freshly created `doc` from the archive's "xomTypes" element (may
// be absent) and "xomObjects" element, which the archive's outline must
// have. Throws RunError with the run's error line: a type or object the
// scheme lacks, no object naming a known type, a malformed number or GUID,
// a missing field element, a rejected value. The log lines go to
// `diagnostics`.
void BuildFromXml(TXom& doc, Archive& archive, const Scheme& scheme, const EncodeOptions& options,
                  Diagnostics& diagnostics);

}  // namespace quarvel
