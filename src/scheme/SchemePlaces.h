// Places in the scheme file, for errors that lie in the scheme rather than
// in the archive (a type node's GUID or version that does not read). The
// parser keeps each node's byte offset in the text it parsed; the offset
// becomes a line and column only when a message is made, counted in
// the file's own text, read again for that.
#pragma once

#include <pugixml.hpp>

#include <memory>
#include <string>

#include "util/Diagnostics.h"
#include "util/TextPosition.h"

namespace quarvel {

class SchemePlaces {
 public:
  explicit SchemePlaces(std::string path) : path_(std::move(path)) {}

  // The place of the node's "<" (the file alone when the offset is not
  // known). The scheme is parsed from its text as UTF-8, in which the
  // offsets count.
  SourcePlace SourcePlaceOf(pugi::xml_node node) const;

 private:
  std::string path_;
  mutable bool read_ = false;
  mutable std::string text_;  // the file's text as UTF-8, without a byte-order mark
  mutable std::unique_ptr<LineIndex> lines_;
};

}  // namespace quarvel
