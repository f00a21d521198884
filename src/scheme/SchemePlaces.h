// Places in the scheme file, for errors that lie in the scheme rather than
// in the archive (a type node's GUID or version that does not read). The
// parser keeps each node's byte offset in the text it parsed; the offset
// becomes "<file>:<line>:<column>" only when a message is made, counted in
// the file's own text, read again for that.
#pragma once

#include <pugixml.hpp>

#include <memory>
#include <string>

#include "util/TextPosition.h"

namespace quarvel {

class SchemePlaces {
 public:
  explicit SchemePlaces(std::string path) : path_(std::move(path)) {}

  // "<file>:<line>:<column>" of the node's "<" (the file name alone when the
  // offset is not known, or the file is not UTF-8: the parser's offsets
  // then count in its converted text).
  std::string Describe(pugi::xml_node node) const;

 private:
  std::string path_;
  mutable bool read_ = false;
  mutable std::string text_;  // the file's text without a UTF-8 byte-order mark
  mutable size_t skipped_ = 0;  // bytes of that mark
  mutable std::unique_ptr<LineIndex> lines_;
};

}  // namespace quarvel
