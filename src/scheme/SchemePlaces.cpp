#include "scheme/SchemePlaces.h"

#include <cstdint>
#include <vector>

#include "util/Errors.h"
#include "platform/FileBuffer.h"
#include "xml/XmlText.h"

namespace quarvel {

SourcePlace SchemePlaces::SourcePlaceOf(pugi::xml_node node) const {
  const ptrdiff_t offset = node.offset_debug();
  if (!read_) {
    read_ = true;
    try {
      const FileBuffer bytes = FileBuffer::Read(path_);
      // The scheme is parsed from this text, so the node offsets count in it.
      text_ = XmlTextAsUtf8(path_, bytes.data(), bytes.size());
      lines_ = std::make_unique<LineIndex>(text_);
    } catch (const IoError&) {
      // The file went away meanwhile: its name is all there is.
    }
  }
  if (!lines_ || offset < 0) return SourcePlace{path_};
  // The offset is that of the node's name; its "<" stands one before.
  const size_t at = static_cast<size_t>(offset);
  const TextPosition position = lines_->PositionOf(at > 0 ? at - 1 : 0);
  return SourcePlace{path_, position.line, position.column};
}

}  // namespace quarvel
