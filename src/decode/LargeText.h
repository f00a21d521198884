// Room for texts of hundreds of megabytes (the archive being written).
#pragma once

#include <string>

namespace quarvel {

// Reserves at least `capacity` bytes for `text` and asks the system to back
// the reserved room with large pages where it can. Writing a fresh buffer
// costs one page fault per page; with 2 MiB pages a 150 MB archive takes 75
// faults instead of 37,000, which on virtual machines is the larger part of
// the time spent writing it. Reserved room costs address space only until
// it is written.
void ReserveLargeText(std::string& text, size_t capacity);

}  // namespace quarvel
