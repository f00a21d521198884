#include "decode/LargeText.h"

#include "platform/LargeMemory.h"

namespace quarvel {

void ReserveLargeText(std::string& text, size_t capacity) {
  if (capacity <= text.capacity()) return;
  // The advice must come before the new room is written, so the text is
  // moved over only after it.
  std::string room;
  room.reserve(capacity);
  AdviseLargePagesWithin(room.data(), room.capacity());
  room.append(text);
  text.swap(room);
}

}  // namespace quarvel
