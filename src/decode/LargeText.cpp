#include "decode/LargeText.h"

#include <cstdint>

#include "util/Platform.h"

namespace quarvel {

namespace {

constexpr uintptr_t kLargePage = uintptr_t{2} << 20;
constexpr size_t kWorthAdvising = size_t{8} << 20;

}  // namespace

namespace {

void AdviseLargePages(const std::string& text) {
  if (text.capacity() < kWorthAdvising) return;
  // Only whole large pages inside the buffer can be advised.
  const uintptr_t begin = reinterpret_cast<uintptr_t>(text.data());
  const uintptr_t first = (begin + kLargePage - 1) & ~(kLargePage - 1);
  const uintptr_t last = (begin + text.capacity()) & ~(kLargePage - 1);
  if (last > first) quarvel::AdviseLargePages(reinterpret_cast<void*>(first), last - first);
}

}  // namespace

void ReserveLargeText(std::string& text, size_t capacity) {
  if (capacity <= text.capacity()) return;
  // The advice must come before the new room is written, so the text is
  // moved over only after it.
  std::string room;
  room.reserve(capacity);
  AdviseLargePages(room);
  room.append(text);
  text.swap(room);
}

}  // namespace quarvel
