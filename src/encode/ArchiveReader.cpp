#include "encode/ArchiveReader.h"

#include <algorithm>
#include <cstring>

#include "util/ByteReader.h"
#include "util/Errors.h"
#include "platform/FileIO.h"
#include "platform/Platform.h"
#include "util/TextPosition.h"
#include "xml/XmlText.h"

namespace quarvel {

namespace {

// Makes the `size` bytes at `bytes` (writable: the file's mapping or
// `archive.buffer`) the archive's UTF-8 text, converting them when they are
// in another encoding. Returns true when the bytes were UTF-8 already.
bool TakeText(const std::string& path, Archive& archive, uint8_t* bytes, size_t size) {
  size_t bom_size = 0;
  archive.encoding = DetectXmlEncoding(bytes, size, bom_size);
  archive.path = path;
  archive.text = reinterpret_cast<char*>(bytes + bom_size);
  archive.text_size = size - bom_size;
  if (IsUtf8Encoding(archive.encoding)) return true;
  std::vector<char> converted;
  ConvertXmlText(path, archive.encoding, bytes + bom_size, size - bom_size, converted);
  archive.buffer.assign(converted.begin(), converted.end());
  archive.mapped = FileBuffer();
  archive.text = reinterpret_cast<char*>(archive.buffer.data());
  archive.text_size = archive.buffer.size();
  return false;
}

std::string_view TextOf(const Archive& archive) { return std::string_view(archive.text, archive.text_size); }

// The check outlines the archive as it reads it: no scan of its own.
void CheckAndOutline(Archive& archive) {
  OutlineBuilder outline;
  archive.fault = CheckXml(TextOf(archive), XmlDocumentKind::Archive, outline);
  archive.RequireWellFormed();
  archive.outline = outline.Take(true);
}

}  // namespace

void ParseArchive(const std::string& path, const uint8_t* bytes, size_t size, Archive& archive) {
  archive.buffer.assign(bytes, bytes + size);
  archive.source = std::span<const uint8_t>(bytes, size);
  TakeText(path, archive, archive.buffer.data(), size);
  CheckAndOutline(archive);
}

void LoadArchiveFile(const std::string& path, Archive& archive, ArchiveCheck check) {
  // A check on its own thread means a core to spare, which makes the memory
  // ready too.
  archive.mapped = FileBuffer::ReadWritable(path, check == ArchiveCheck::OnItsOwnThread);
  const size_t size = archive.mapped.size();
  if (TakeText(path, archive, archive.mapped.MutableData(), size) && check == ArchiveCheck::OnItsOwnThread) {
    // The check reads the same bytes beside the conversion, which rewrites
    // each element in place only once the check has taken its own copy of
    // it (ParseElement).
    archive.check = std::make_unique<BackgroundXmlCheck>(TextOf(archive), XmlDocumentKind::Archive);
    archive.outline = OutlineArchive(TextOf(archive));
  } else {
    CheckAndOutline(archive);
  }
}

// ---- Reading the parts -------------------------------------------------------

void Archive::RequireWellFormed() {
  if (check) {
    fault = check->Result();
    check.reset();
  }
  if (!fault) return;
  throw IoError(IoErrorKind::NotWellFormed, {ArchivePlaces(*this).DescribeOffset(fault->offset), fault->what});
}

namespace {

// Parses the element `span` of the archive's text in place into `document`.
pugi::xml_node ParseElement(Archive& archive, const ElementSpan& span, pugi::xml_document& document) {
  if (archive.check) archive.check->AwaitTaken(span.end);
  const pugi::xml_parse_result result = document.load_buffer_inplace(
      archive.text + span.begin, span.end - span.begin, kArchiveParseFlags | pugi::parse_fragment,
      pugi::encoding_utf8);
  if (!result) {
    // The well-formedness check rules on the text; a fault of its own
    // found here means the check has not ended or the outline went astray.
    archive.RequireWellFormed();
    const size_t offset = span.begin + static_cast<size_t>(std::max<ptrdiff_t>(0, result.offset));
    throw IoError(IoErrorKind::ArchiveNotWellFormed,
                  {ArchivePlaces(archive).DescribeOffset(offset), result.description()});
  }
  return document.first_child();
}

}  // namespace

pugi::xml_node Archive::Types() {
  if (!outline.types) return pugi::xml_node();
  if (!types_parsed_) {
    types_parsed_ = true;
    ParseElement(*this, *outline.types, types_document_);
  }
  return types_document_.first_child();
}

pugi::xml_node Archive::OpenObject(size_t k) {
  const ElementSpan& span = outline.object_elements[k];
  object_document_.reset();
  object_arena_.Rewind();
  // A tree takes about twice its text, more for very small elements.
  TreeArena::Use use(object_arena_, (span.end - span.begin) * 3);
  return ParseElement(*this, span, object_document_);
}

std::string_view Archive::ObjectHead(size_t k) const {
  const ElementSpan& span = outline.object_elements[k];
  return std::string_view(text + span.begin, span.head_end - span.begin);
}

std::string_view Archive::ObjectElementName(size_t k) const {
  return ElementNameAt(TextOf(*this), outline.object_elements[k].begin);
}

// ---- Places --------------------------------------------------------------------

std::optional<size_t> ArchivePlaces::OffsetOf(const char* p) const {
  const char* text = archive_.text;
  if (!text || !p || p < text || p > text + archive_.text_size) return std::nullopt;
  return static_cast<size_t>(p - text);
}

SourcePlace ArchivePlaces::SourcePlaceOf(const char* p) const {
  const std::optional<size_t> offset = OffsetOf(p);
  if (!offset) return SourcePlace{archive_.path};
  return SourcePlaceOfOffset(*offset);
}

std::string ArchivePlaces::Describe(const char* p) const { return PlaceText(SourcePlaceOf(p)); }

std::string ArchivePlaces::DescribeOffset(size_t offset) const { return PlaceText(SourcePlaceOfOffset(offset)); }

SourcePlace ArchivePlaces::SourcePlaceOfOffset(size_t offset) const {
  if (!lines_) {
    try {
      if (!archive_.source.empty()) {
        pristine_ = XmlTextAsUtf8(archive_.path, archive_.source.data(), archive_.source.size(), archive_.encoding);
      } else {
        const FileBuffer bytes = FileBuffer::Read(archive_.path);
        pristine_ = XmlTextAsUtf8(archive_.path, bytes.data(), bytes.size(), archive_.encoding);
      }
    } catch (const IoError&) {
      return SourcePlace{archive_.path};  // the file went away meanwhile: its name is all there is
    }
    lines_ = std::make_unique<LineIndex>(pristine_);
  }
  const TextPosition at = lines_->PositionOf(offset);
  return SourcePlace{archive_.path, at.line, at.column};
}

std::string ArchivePlaces::Describe(pugi::xml_node element) const {
  const char* name = element.name();
  return Describe(name && name[0] ? name - 1 : nullptr);
}

}  // namespace quarvel
