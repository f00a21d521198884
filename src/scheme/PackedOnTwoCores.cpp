#include "scheme/PackedOnTwoCores.h"

#include <cstring>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/LargeMemory.h"
#include "util/AsciiText.h"

namespace quarvel {
namespace {

// The reports of the second half, held until the first half's are made.
// Tokens are views into the list's text: a text that was cut holds no
// quote, so no token is unquoted into a copy.
class HeldReports final : public ValueTextReport {
 public:
  void Unconverted(ValueType type, std::string_view token) override {
    held_.push_back({Kind::Unconverted, type, token, 0});
  }
  void OutOfRange(ValueType type, std::string_view token) override {
    held_.push_back({Kind::OutOfRange, type, token, 0});
  }
  void FloatCountDiffers(ValueType type, std::string_view text, size_t floats) override {
    held_.push_back({Kind::FloatCount, type, text, floats});
  }

  void PassOn(ValueTextReport& to) const {
    for (const Held& h : held_) {
      switch (h.kind) {
        case Kind::Unconverted: to.Unconverted(h.type, h.text); break;
        case Kind::OutOfRange: to.OutOfRange(h.type, h.text); break;
        case Kind::FloatCount: to.FloatCountDiffers(h.type, h.text, h.floats); break;
      }
    }
  }

 private:
  enum class Kind : uint8_t { Unconverted, OutOfRange, FloatCount };
  struct Held {
    Kind kind;
    ValueType type;
    std::string_view text;
    size_t floats;
  };
  std::vector<Held> held_;
};

bool IsNumberList(ValueType type) {
  const ValueTraits& traits = TraitsOf(type);
  return traits.reading == ValueReading::Floats || traits.text == ValueText::Signed ||
         traits.text == ValueText::Unsigned;
}

}  // namespace

size_t PackedTextCut(std::string_view text) {
  if (text.size() < kTwoCoreListText || std::memchr(text.data(), '"', text.size())) return std::string_view::npos;
  for (size_t at = text.size() / 2; at < text.size(); ++at)
    if (IsBlank(text[at])) return at;
  return std::string_view::npos;
}

void WritePackedOnTwoCores(ValueType type, std::string_view text, ByteBuffer& out, TXom& doc,
                           ValueTextReport* report, ByteBuffer& half) {
  const size_t cut = IsNumberList(type) ? PackedTextCut(text) : std::string_view::npos;
  if (cut == std::string_view::npos) {
    WritePacked(type, text, out, doc, nullptr, report);
    return;
  }
  // The caller made room for the whole list; the second half takes about
  // its share of the text's.
  ByteBuffer& tail = half;
  tail.clear();
  const size_t room = out.capacity() - out.size();
  ReserveLarge(tail, room - static_cast<size_t>(static_cast<double>(room) * static_cast<double>(cut) /
                                                static_cast<double>(text.size())) + 64);
  HeldReports tail_reports;
  std::exception_ptr tail_failure;
  std::thread second;
  try {
    second = std::thread([&] {
      try {
        WritePacked(type, text.substr(cut), tail, doc, nullptr, report ? &tail_reports : nullptr);
      } catch (...) {
        tail_failure = std::current_exception();
      }
    });
  } catch (const std::system_error&) {  // no thread to be had: one core it is
    WritePacked(type, text, out, doc, nullptr, report);
    return;
  }
  try {
    WritePacked(type, text.substr(0, cut), out, doc, nullptr, report);
  } catch (...) {
    second.join();  // its text and bytes must outlive it; the first error stands
    throw;
  }
  second.join();
  if (report) tail_reports.PassOn(*report);
  if (tail_failure) std::rethrow_exception(tail_failure);
  AppendBytes(out, tail.data(), tail.size());
}

}  // namespace quarvel
