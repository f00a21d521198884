#include "xml/XmlWriter.h"

#include <array>
#include <charconv>

namespace quarvel {

namespace {

// Characters that need attention when escaping: 1 in texts and attributes,
// 2 in attributes only.
constexpr std::array<uint8_t, 256> MakeEscapeTable() {
  std::array<uint8_t, 256> t{};
  t['&'] = t['<'] = t['>'] = t['\''] = t['"'] = t['\r'] = 1;
  t['\t'] = t['\n'] = 2;
  return t;
}
constexpr std::array<uint8_t, 256> kEscape = MakeEscapeTable();

bool IsXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool IsAllWhiteSpace(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!IsXmlSpace(c)) return false;
  return true;
}

void AppendReference(std::string& out, char c) {
  switch (c) {
    case '&': out += "&amp;"; break;
    case '<': out += "&lt;"; break;
    case '>': out += "&gt;"; break;
    case '\'': out += "&apos;"; break;
    case '"': out += "&quot;"; break;
    case '\r': out += "&#13;"; break;
    case '\t': out += "&#9;"; break;
    case '\n': out += "&#10;"; break;
    case ' ': out += "&#32;"; break;
    default: out += c;
  }
}

// Copies runs of plain characters whole and escapes the characters of the
// table: those marked 1 always, those marked 2 only in attribute values.
void AppendEscaped(std::string& out, std::string_view s, bool attribute) {
  if (IsAllWhiteSpace(s)) {
    for (char c : s) AppendReference(out, c);
    return;
  }
  const char* p = s.data();
  const char* end = p + s.size();
  const char* run = p;
  for (; p != end; ++p) {
    uint8_t flag = kEscape[static_cast<uint8_t>(*p)];
    if (flag == 0 || (flag == 2 && !attribute)) continue;
    out.append(run, p);
    AppendReference(out, *p);
    run = p + 1;
  }
  out.append(run, end);
}

}  // namespace

XmlWriter::XmlWriter(std::string& out, LineEnd line_end, int base_depth)
    : out_(out), line_end_(line_end), base_depth_(base_depth) {}

void XmlWriter::AppendEscapedText(std::string& out, std::string_view text) { AppendEscaped(out, text, false); }

void XmlWriter::AppendEscapedAttribute(std::string& out, std::string_view value) { AppendEscaped(out, value, true); }

void XmlWriter::Declaration() {
  out_ += "<?xml version=\"1.0\" encoding=\"utf-8\"?>";
  LineBreak();
}

void XmlWriter::LineBreak() {
  if (line_end_ == LineEnd::CRLF) out_ += '\r';
  out_ += '\n';
}

void XmlWriter::Indent(int level) { out_.append(static_cast<size_t>(2 * (base_depth_ + level)), ' '); }

void XmlWriter::EndStartTagForChild() {
  if (open_.empty()) return;
  Frame& parent = open_.back();
  if (parent.start_tag_open) {
    out_ += '>';
    LineBreak();
    parent.start_tag_open = false;
  }
  parent.has_children = true;
}

void XmlWriter::Open(std::string_view name, bool short_form_when_empty) {
  // A child right after its parent's text (mixed content, as a clip item in
  // text form has) follows the text at once: indentation there would join
  // the text when it is read back. Later children are indented as usual;
  // white space between elements is dropped by a reader.
  const bool right_after_text = !open_.empty() && open_.back().has_text && !open_.back().has_children;
  EndStartTagForChild();
  if (!right_after_text) Indent(Depth());
  out_ += '<';
  Frame f{out_.size(), static_cast<uint32_t>(name.size()), true, false, false, short_form_when_empty};
  out_ += name;
  open_.push_back(f);
}

void XmlWriter::Attribute(std::string_view name, std::string_view value) {
  out_ += ' ';
  out_ += name;
  out_ += "=\"";
  AppendEscaped(out_, value, true);
  out_ += '"';
}

void XmlWriter::Attribute(std::string_view name, int64_t value) {
  char digits[24];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
  Attribute(name, std::string_view(digits, static_cast<size_t>(end - digits)));
}

void XmlWriter::Text(std::string_view text) {
  EndStartTag(Content::Text);
  AppendEscaped(out_, text, false);
}

void XmlWriter::EndStartTag(Content next) {
  if (next == Content::Children) {
    EndStartTagForChild();
    return;
  }
  Frame& f = open_.back();
  if (f.start_tag_open) {
    out_ += '>';
    f.start_tag_open = false;
  }
  f.has_text = true;
}

void XmlWriter::Close() {
  Frame f = open_.back();
  open_.pop_back();
  if (f.start_tag_open && f.short_form) {
    out_ += "/>";
  } else {
    if (f.start_tag_open) out_ += '>';
    if (f.has_children) Indent(Depth());
    out_ += "</";
    out_.append(out_, f.name_offset, f.name_length);
    out_ += '>';
  }
  LineBreak();
}

void XmlWriter::Splice(std::string_view lines) {
  EndStartTagForChild();
  out_ += lines;
}

}  // namespace quarvel
