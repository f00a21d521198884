// Reading a long list of numbers on two cores.
//
// Reading the text of a packed list of numbers is the largest part of
// converting a mesh archive, and it needs nothing but the text: the text is
// cut at a blank near its middle, the second half is read on another thread
// while the caller's thread reads the first, and the second half's bytes
// follow the first's. The bytes, the reports and the error (the first one in
// the text) are those of WritePacked on the whole text, in the same order.
#pragma once

#include <cstddef>
#include <string_view>

#include "scheme/ValueCodec.h"

namespace quarvel {

// Shorter texts are read on one thread: the thread would cost more than it
// saves.
inline constexpr size_t kTwoCoreListText = size_t{1} << 20;

// Where the text of a packed list of numbers may be cut so that its halves,
// each read on its own, give the list's values: at the first blank from the
// middle on. npos for a text that must be read whole: one shorter than
// kTwoCoreListText, one holding a double quote (a quoted token may hold
// blanks, and a cut there would split it) or with no blank after the middle.
size_t PackedTextCut(std::string_view text);

// WritePacked for a list of floats or of decimal integers, on two cores when
// the text can be cut; any other list, or an uncut text, on this thread.
// `doc` is not changed by such lists. The second half's bytes are made in
// `half` and then copied after the first half's: a buffer the caller keeps
// from list to list, so its memory is not fresh (and faulted in) each time.
void WritePackedOnTwoCores(ValueType type, std::string_view text, ByteBuffer& out, TXom& doc,
                           ValueTextReport* report, ByteBuffer& half);

}  // namespace quarvel
