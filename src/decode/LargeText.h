// Room for texts of hundreds of megabytes (the archive being written).
#pragma once

#include <string>

namespace quarvel {

// Reserves at least `capacity` bytes for `text`, backed by large pages where
// the system offers them (see platform/LargeMemory.h). Reserved room costs
// address space only until it is written.
void ReserveLargeText(std::string& text, size_t capacity);

}  // namespace quarvel
