#include "xml/EncodingNames.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "util/AsciiText.h"

namespace quarvel {

namespace {

// The name in capitals without the separators writers vary in.
std::string EncodingKey(std::string_view name) {
  std::string key;
  for (char c : name) {
    if (c == '-' || c == '_' || c == ' ' || c == '.') continue;
    key += UpperAsciiChar(c);
  }
  return key;
}

void AppendUtf8(std::vector<char>& out, uint32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

}  // namespace

uint32_t WindowsCodePageOf(std::string_view name) {
  const std::string key = EncodingKey(name);
  struct Alias {
    const char* key;
    uint32_t code_page;
  };
  static constexpr Alias kAliases[] = {
      {"LATIN1", 28591},      {"L1", 28591},        {"LATIN2", 28592},     {"LATIN9", 28605},
      {"SHIFTJIS", 932},      {"SJIS", 932},        {"MSKANJI", 932},      {"WINDOWS31J", 932},
      {"EUCJP", 20932},       {"ISO2022JP", 50220}, {"GB2312", 936},       {"GBK", 936},
      {"EUCCN", 936},         {"GB18030", 54936},   {"BIG5", 950},         {"EUCKR", 949},
      {"UHC", 949},           {"ISO2022KR", 50225}, {"KOI8R", 20866},      {"KOI8U", 21866},
      {"MACINTOSH", 10000},   {"MACROMAN", 10000},  {"TIS620", 874},       {"ISO885911", 874},
  };
  for (const Alias& a : kAliases)
    if (key == a.key) return a.code_page;
  // ISO-8859-n: the system's 2859n code pages.
  if (key.rfind("ISO8859", 0) == 0) {
    const std::string part = key.substr(7);
    static constexpr int kIsoParts[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 13, 15};
    for (int n : kIsoParts)
      if (part == std::to_string(n)) return static_cast<uint32_t>(28590 + n);
    return 0;
  }
  // windows-1252, cp1252, ibm437, ms936: the number is the code page.
  for (const char* prefix : {"WINDOWS", "CP", "IBM", "MS"}) {
    const size_t n = std::strlen(prefix);
    if (key.size() > n && key.size() <= n + 5 && key.compare(0, n, prefix) == 0 &&
        std::all_of(key.begin() + static_cast<std::ptrdiff_t>(n), key.end(),
                    [](char c) { return c >= '0' && c <= '9'; }))
      return static_cast<uint32_t>(std::stoul(key.substr(n)));
  }
  return 0;
}

std::optional<UnicodeForm> UnicodeFormOf(std::string_view name) {
  const std::string key = EncodingKey(name);
  for (unsigned width : {2u, 4u}) {
    const std::string base = width == 2 ? "UTF16" : "UTF32";
    if (key == base + "LE") return UnicodeForm{width, false};
    if (key == base + "BE") return UnicodeForm{width, true};
  }
  return std::nullopt;
}

size_t DecodeUnicode(const uint8_t* in, size_t size, UnicodeForm form, std::vector<char>& out) {
  const unsigned width = form.width;
  out.reserve(size);
  auto unit = [&](size_t at) {
    uint32_t v = 0;
    for (unsigned i = 0; i < width; ++i) {
      const uint32_t b = in[at + i];
      v |= form.big_endian ? b << (8 * (width - 1 - i)) : b << (8 * i);
    }
    return v;
  };
  size_t at = 0;
  while (at + width <= size) {
    uint32_t c = unit(at);
    size_t step = width;
    if (width == 2 && c >= 0xD800 && c <= 0xDBFF) {
      if (at + 4 > size) return at;
      const uint32_t low = unit(at + 2);
      if (low < 0xDC00 || low > 0xDFFF) return at;
      c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
      step = 4;
    } else if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) {
      return at;
    }
    AppendUtf8(out, c);
    at += step;
  }
  return at == size ? size : at;
}

}  // namespace quarvel
