/*
 * Builds the archive's XML piece by piece in a fixed buffer and writes that to the file whenever
 * it fills. Markup and names go through Put() unescaped, while ids, field texts and attribute
 * values go through PutEscaped(). Callers run Begin(), then objects with their fields inside, then
 * End(); nothing here checks that order or the nesting.
 */
#include "ArchiveText.h"

#include <cstring>
#include <stdexcept>

namespace quarvel::bench {

// Binary mode keeps each LF a single byte on platforms whose text mode would expand it.
ArchiveText::ArchiveText(const std::string& path) : path_(path), buffer_(1 << 20) {
  file_ = std::fopen(path.c_str(), "wb");
  if (!file_) throw std::runtime_error("cannot create " + path);
}

// Does not flush: without End(), whatever is still buffered never reaches the file.
ArchiveText::~ArchiveText() {
  if (file_) std::fclose(file_);
}

void ArchiveText::Flush() {
  if (used_ && std::fwrite(buffer_.data(), 1, used_, file_) != used_) throw std::runtime_error("cannot write " + path_);
  written_ += used_;
  used_ = 0;
}

void ArchiveText::Put(std::string_view text) {
  // Text may span buffers: with 10 bytes free, a 25-byte text copies 10, flushes, then copies 15.
  while (!text.empty()) {
    if (used_ == buffer_.size()) Flush();
    const size_t n = std::min(text.size(), buffer_.size() - used_);
    std::memcpy(buffer_.data() + used_, text.data(), n);
    used_ += n;
    text.remove_prefix(n);
  }
}

// The generator's strings never hold CR, LF, tab or only white space, so the
// five named escapes are all the archive form needs for them.
void ArchiveText::PutEscaped(std::string_view text) {
  for (char c : text) {
    switch (c) {
      case '&': Put("&amp;"); break;
      case '<': Put("&lt;"); break;
      case '>': Put("&gt;"); break;
      case '\'': Put("&apos;"); break;
      case '"': Put("&quot;"); break;
      case '\r':
      case '\n':
      case '\t': throw std::logic_error("control character in a generated text");
      // Bytes of multi-byte UTF-8 characters land here too and pass unchanged.
      default: Raw(c);
    }
  }
}

void ArchiveText::Begin(const std::vector<std::string>& type_names) {
  Put("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<xomArchive>\n  <xomTypes>\n");
  for (const std::string& name : type_names) {
    Put("    <");
    Put(name);
    Put("/>\n");
  }
  Put("  </xomTypes>\n  <xomObjects>\n");
}

size_t ArchiveText::End() {
  Put("  </xomObjects>\n</xomArchive>\n");
  Flush();
  if (std::fclose(file_) != 0) throw std::runtime_error("cannot write " + path_);
  file_ = nullptr;
  // The full size, since Flush() has just moved the last buffered bytes into this count.
  return written_;
}

void ArchiveText::BeginObject(std::string_view type, std::string_view id) {
  Put("    <");
  Put(type);
  Put(" id=\"");
  PutEscaped(id);
  Put("\">\n");
}

void ArchiveText::EndObject(std::string_view type) {
  Put("    </");
  Put(type);
  Put(">\n");
}

void ArchiveText::TextField(std::string_view name, std::string_view text) {
  Put("      <");
  Put(name);
  Raw('>');
  PutEscaped(text);
  Put("</");
  Put(name);
  Put(">\n");
}

void ArchiveText::AttributeField(std::string_view name,
                                 std::initializer_list<std::pair<std::string_view, std::string_view>> attributes) {
  Put("      <");
  Put(name);
  for (const auto& [key, value] : attributes) {
    if (key.empty()) continue;
    Raw(' ');
    Put(key);
    Put("=\"");
    PutEscaped(value);
    Raw('"');
  }
  Put("/>\n");
}

// The count precedes the data, so the caller must know it beforehand; no line break follows,
// keeping the packed text directly against the tag.
void ArchiveText::BeginPacked(std::string_view name, size_t count) {
  Put("      <");
  Put(name);
  Put(" Xpack=\"");
  Put(std::to_string(count));
  Put("\">");
}

void ArchiveText::EndPacked(std::string_view name) {
  Put("</");
  Put(name);
  Put(">\n");
}

}  // namespace quarvel::bench
