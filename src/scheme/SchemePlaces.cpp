#include "scheme/SchemePlaces.h"

#include <cstdint>
#include <vector>

#include "util/Errors.h"
#include "util/FileIO.h"

namespace quarvel {

std::string SchemePlaces::Describe(pugi::xml_node node) const {
  const ptrdiff_t offset = node.offset_debug();
  if (!read_) {
    read_ = true;
    try {
      size_t size = 0;
      const std::vector<uint8_t> bytes = ReadWholeFile(path_, &size);
      const bool utf16 = size >= 2 && (bytes[0] == 0 || bytes[1] == 0 || (bytes[0] == 0xFF && bytes[1] == 0xFE) ||
                                       (bytes[0] == 0xFE && bytes[1] == 0xFF));
      if (!utf16) {
        skipped_ = size >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF ? 3 : 0;
        text_.assign(bytes.begin() + static_cast<ptrdiff_t>(skipped_), bytes.begin() + static_cast<ptrdiff_t>(size));
        lines_ = std::make_unique<LineIndex>(text_);
      }
    } catch (const IoError&) {
      // The file went away meanwhile: its name is all there is.
    }
  }
  if (!lines_ || offset < static_cast<ptrdiff_t>(skipped_)) return path_;
  // The offset is that of the node's name; its "<" stands one before.
  const size_t at = static_cast<size_t>(offset) - skipped_;
  const TextPosition position = lines_->PositionOf(at > 0 ? at - 1 : 0);
  return path_ + ":" + std::to_string(position.line) + ":" + std::to_string(position.column);
}

}  // namespace quarvel
