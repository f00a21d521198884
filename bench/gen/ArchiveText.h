// Writes an XML archive in the exact text form the program writes: the
// declaration line, LF line ends, two spaces of indentation per level, text
// elements on one line, "/>" only for the type list and attribute-form
// fields, and the five character escapes. Streams through a fixed buffer so
// archives of hundreds of megabytes cost no memory.
#pragma once

#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quarvel::bench {

class ArchiveText {
 public:
  explicit ArchiveText(const std::string& path);
  ~ArchiveText();
  ArchiveText(const ArchiveText&) = delete;
  ArchiveText& operator=(const ArchiveText&) = delete;

  // Declaration, <xomArchive>, the type list, <xomObjects>.
  void Begin(const std::vector<std::string>& type_names);
  // </xomObjects>, </xomArchive>; flushes and closes. Returns bytes written.
  size_t End();

  void BeginObject(std::string_view type, std::string_view id);
  void EndObject(std::string_view type);

  // <Name>text</Name>, the text escaped.
  void TextField(std::string_view name, std::string_view text);
  // <Name a="v" .../>; an attribute with an empty name is left out.
  void AttributeField(std::string_view name, std::initializer_list<std::pair<std::string_view, std::string_view>> attributes);
  // <Name Xpack="count">, then the caller appends the packed text with
  // Raw(), then EndPacked() writes </Name>.
  void BeginPacked(std::string_view name, size_t count);
  void EndPacked(std::string_view name);
  // Text that needs no escaping (numbers, Base64).
  void Raw(std::string_view text) { Put(text); }
  void Raw(char c) {
    if (used_ == buffer_.size()) Flush();
    buffer_[used_++] = c;
  }

  size_t Written() const { return written_ + used_; }

 private:
  void Put(std::string_view text);
  void PutEscaped(std::string_view text);
  void Flush();

  std::FILE* file_;
  std::string path_;
  std::vector<char> buffer_;
  size_t used_ = 0;
  size_t written_ = 0;
};

}  // namespace quarvel::bench
