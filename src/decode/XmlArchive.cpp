#include "decode/XmlArchive.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

#include "decode/LargeText.h"
#include "decode/ObjectDecoder.h"
#include "scheme/Scheme.h"
#include "util/Errors.h"
#include "platform/Platform.h"
#include "xml/XmlWriter.h"
#include "xom/Xom.h"

namespace quarvel {
namespace {

// Room for the archive text, reserved once. Growing a buffer of hundreds of
// megabytes by doubling copies it and holds old and new copy at once; the
// reservation is address space only until written, so it is generous (the
// text of small containers runs to about eight times their bytes), but kept
// below half the machine's memory.
size_t OutputEstimate(size_t input_size) {
  const uint64_t wanted = static_cast<uint64_t>(input_size) * 8 + (64 << 10);
  if (const uint64_t memory = PhysicalMemoryBytes()) {
    const uint64_t half_memory = memory / 2;
    if (wanted > half_memory) return static_cast<size_t>(half_memory);
  }
  return static_cast<size_t>(wanted);
}

// One element per type-table entry, named by the scheme's full name of the
// entry's (possibly cut) name; "Xver" only where the file's version differs
// from the scheme's.
void WriteTypes(XmlWriter& w, const TXom& doc, const Scheme& scheme) {
  w.Open("xomTypes");
  const uint32_t version = doc.Handle.Header.Version();
  if (version != kDefaultXomVersion) w.Attribute("Xver", static_cast<int64_t>(ArchiveXver(version)));
  for (size_t i = 0; i < doc.Handle.Types.size(); ++i) {
    const XomTypeEntry& entry = doc.Handle.Types[i];
    const std::string name = scheme.ResolveTypeName(entry.Name());
    const SchemeType* type = scheme.FindSchemeType(name);
    if (!type || !type->has_xver)
      throw RunError(ErrorKind::TypeNotReadable, {name, std::to_string(i)});
    w.Open(name, true);
    if (type->xver != static_cast<int64_t>(entry.Xver())) w.Attribute("Xver", static_cast<int64_t>(entry.Xver()));
    w.Close();
  }
  w.Close();
}

// Calls text(views) for runs of text pieces and list(packed_list) for the
// lists whose text is made now, in archive order.
template <class Text, class List>
void ForEachRun(const XmlArchiveText& archive, Text text, List list) {
  size_t next = 0;
  for (const LateList& late : archive.lists) {
    text(std::span<const std::string_view>(archive.pieces).subspan(next, late.before - next));
    next = late.before;
    list(late.list);
  }
  text(std::span<const std::string_view>(archive.pieces).subspan(next));
}

constexpr size_t kSlicesAhead = 4;
// Buffers for slices of text, kept from list to list: fresh memory for every
// list would be faulted in anew.
using SliceBuffers = std::array<std::string, kSlicesAhead>;

// Writes the slices of `list` in order while two cores make them, a few
// slices ahead. Making a slice's text takes about three times as long as
// writing it out, so a second thread makes slices, and this one makes them
// too whenever the next slice to write is not ready yet. Slice k is made in
// buffer k % kSlicesAhead, which is free once slice k - kSlicesAhead is
// written. A failed write stops the helper; a failure of either maker ends
// the writing.
template <class WriteOne>
void WriteSlicesOnTwoCores(const PackedList& list, SliceBuffers& buffers, WriteOne&& write_one) {
  constexpr size_t kAhead = kSlicesAhead;
  const size_t count = list.SliceCount();
  struct Shared {
    std::mutex mutex;
    std::condition_variable changed;
    size_t claimed = 0;                // slices handed to a maker
    std::array<size_t, kAhead> ready{};  // per buffer: 1 + the slice made in it, 0 for none yet
    size_t written = 0;                // slices written: their buffers are free again
    bool stop = false;
    std::exception_ptr failure;        // the helper's (memory running out)
  } shared;
  // Under the lock: the next slice whose buffer is free, if any is left.
  auto claimable = [&] { return shared.claimed < std::min(count, shared.written + kAhead); };
  auto make = [&](size_t k) {
    std::string& buffer = buffers[k % kAhead];
    buffer.clear();
    list.AppendSlice(k, buffer);
  };
  auto made = [&](size_t k) {  // under the lock
    shared.ready[k % kAhead] = k + 1;
    shared.changed.notify_all();
  };
  std::thread helper;
  try {
    helper = std::thread([&] {
      for (;;) {
        size_t k = 0;
        {
          std::unique_lock lock(shared.mutex);
          shared.changed.wait(lock, [&] { return shared.stop || claimable() || shared.claimed == count; });
          if (shared.stop || shared.claimed == count) return;
          k = shared.claimed++;
        }
        std::exception_ptr failure;
        try {
          make(k);
        } catch (...) {
          failure = std::current_exception();
        }
        const std::lock_guard lock(shared.mutex);
        shared.failure = failure;
        made(k);
        if (failure) return;
      }
    });
  } catch (const std::system_error&) {  // no thread to be had: one core it is
    for (size_t k = 0; k < count; ++k) {
      make(k);
      write_one(buffers[k % kAhead]);
    }
    return;
  }
  auto stop = [&] {
    {
      const std::lock_guard lock(shared.mutex);
      shared.stop = true;
    }
    shared.changed.notify_all();
    helper.join();
  };
  try {
    for (size_t k = 0; k < count; ++k) {
      std::unique_lock lock(shared.mutex);
      for (;;) {
        if (shared.failure) std::rethrow_exception(shared.failure);
        if (shared.ready[k % kAhead] == k + 1) break;
        if (claimable()) {
          const size_t j = shared.claimed++;
          lock.unlock();
          make(j);
          lock.lock();
          made(j);
        } else {
          shared.changed.wait(lock);
        }
      }
      lock.unlock();
      write_one(buffers[k % kAhead]);
      lock.lock();
      shared.written = k + 1;
      shared.changed.notify_all();
    }
  } catch (...) {
    stop();
    throw;
  }
  stop();
}

}  // namespace

std::string XmlArchiveText::Joined() const {
  std::string text;
  ForEachRun(
      *this,
      [&text](std::span<const std::string_view> run) {
        for (std::string_view piece : run) text += piece;
      },
      [&text](const PackedList& list) {
        for (size_t k = 0; k < list.SliceCount(); ++k) list.AppendSlice(k, text);
      });
  return text;
}

void WriteXmlArchive(const XmlArchiveText& archive,
                     const std::function<void(std::span<const std::string_view>)>& write, bool spare_core) {
  auto write_one = [&write](std::string_view text) { write(std::span<const std::string_view>(&text, 1)); };
  SliceBuffers buffers;
  ForEachRun(
      archive, [&write](std::span<const std::string_view> run) { write(run); },
      [&](const PackedList& list) {
        if (spare_core && list.SliceCount() > 1) {
          WriteSlicesOnTwoCores(list, buffers, write_one);
          return;
        }
        for (size_t k = 0; k < list.SliceCount(); ++k) {
          buffers[0].clear();
          list.AppendSlice(k, buffers[0]);
          write_one(buffers[0]);
        }
      });
}

void SaveXmlArchive(const std::string& path, const XmlArchiveText& archive, bool spare_core) {
  OutputFile file(path);
  WriteXmlArchive(archive, [&file](std::span<const std::string_view> run) { file.Write(run); }, spare_core);
  file.Commit();
}

XmlArchiveText BuildXmlArchive(TXom& doc, const Scheme& scheme, const DecodeOptions& options,
                               Diagnostics& diagnostics) {
  XmlArchiveText archive;
  std::string& out = archive.buffer;
  ReserveLargeText(out, OutputEstimate(doc.FileSize));
  XmlWriter w(out);
  w.Declaration();
  w.Open("xomArchive");
  if (options.with_types) WriteTypes(w, doc, scheme);

  w.Open("xomObjects");
  if (!doc.Root)
    throw RunError(ErrorKind::RootNotLoaded, {std::to_string(doc.Handle.Header.RootIndex())});
  w.EndStartTag(XmlWriter::Content::Children);  // the decoder writes the object elements below it
  const size_t head = out.size();
  const DecodedObjects objects = DecodeObjects(doc, scheme, *doc.Root, out, options, diagnostics);
  const size_t tail = out.size();
  w.Close();
  w.Close();

  // Views are taken only now: the buffer no longer moves.
  archive.pieces.reserve(objects.pieces.size() + 2);
  auto add_text = [&](size_t offset, size_t length) {
    const char* text = out.data() + offset;
    const bool after_list = !archive.lists.empty() && archive.lists.back().before == archive.pieces.size();
    std::string_view* last = archive.pieces.empty() || after_list ? nullptr : &archive.pieces.back();
    if (last && last->data() + last->size() == text)
      *last = std::string_view(last->data(), last->size() + length);
    else
      archive.pieces.emplace_back(text, length);
  };
  add_text(0, head);
  for (const TextPiece& piece : objects.pieces) {
    if (piece.list == TextPiece::kText)
      add_text(piece.offset, piece.length);
    else
      archive.lists.push_back(LateList{archive.pieces.size(), objects.lists[piece.list]});
  }
  add_text(tail, out.size() - tail);

  archive.object_count = objects.count;
  archive.stayed_base64 = objects.stayed_base64;
  const int64_t decoded = objects.count;
  const int64_t containers = doc.SlotCount();
  if (decoded > containers)
    diagnostics.Error(ErrorText(ErrorKind::LoadedMore, {std::to_string(decoded), std::to_string(containers)}));
  else if (decoded < containers)
    diagnostics.Warning(WarningText(WarningLine::LoadedFewer, {std::to_string(decoded), std::to_string(containers)}));
  return archive;
}

}  // namespace quarvel
