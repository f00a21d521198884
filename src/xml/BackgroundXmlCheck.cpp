#include "xml/BackgroundXmlCheck.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <limits>
#include <mutex>
#include <thread>

#include "xml/XmlFaultWording.h"

namespace quarvel {

struct BackgroundXmlCheck::State {
  std::thread thread;
  std::optional<XmlFault> result;
  // How much of a text in memory the check has taken (the largest size_t
  // once it has ended), and how much a waiting caller needs: libxml2 takes
  // a few kilobytes at a time, and the caller is woken once, when its
  // bytes are all taken, rather than at every piece.
  std::mutex mutex;
  std::condition_variable progress;
  size_t taken = 0;
  size_t wanted = 0;  // 0: nobody waits

  void Publish(size_t offset) {
    bool wake = false;
    {
      const std::lock_guard<std::mutex> lock(mutex);
      taken = offset;
      wake = wanted != 0 && taken >= wanted;
    }
    if (wake) progress.notify_all();
  }
};

BackgroundXmlCheck::BackgroundXmlCheck(XmlTextReader read, XmlDocumentKind kind) : state_(std::make_unique<State>()) {
  Start(std::move(read), kind);
}

BackgroundXmlCheck::BackgroundXmlCheck(std::string_view text, XmlDocumentKind kind)
    : state_(std::make_unique<State>()) {
  State* state = state_.get();
  // libxml2 asks for a few kilobytes at a time: each piece is one copy
  // straight from the text into libxml2's buffer, and one word to whoever
  // waits to rewrite it.
  Start(
      [state, text, at = size_t{0}](char* into, size_t capacity) mutable -> std::optional<size_t> {
        const size_t n = std::min(capacity, text.size() - at);
        if (n > 0) std::memcpy(into, text.data() + at, n);  // an empty text may have no data at all
        at += n;
        state->Publish(at);
        return n;
      },
      kind);
}

void BackgroundXmlCheck::Start(XmlTextReader read, XmlDocumentKind kind) {
  State* state = state_.get();
  state->thread = std::thread([state, read = std::move(read), kind] {
    // An exception cannot leave a thread; it becomes the verdict.
    try {
      state->result = CheckXml(read, kind);
    } catch (const std::exception& e) {
      state->result = XmlFault{0, NotCheckedWording(kind) + ": " + e.what()};
    } catch (...) {
      state->result = XmlFault{0, NotCheckedWording(kind)};
    }
    // A check that stopped early (at a fault) takes nothing more: every
    // byte is free.
    state->Publish(std::numeric_limits<size_t>::max());
  });
}

BackgroundXmlCheck::~BackgroundXmlCheck() {
  if (state_->thread.joinable()) state_->thread.join();
}

void BackgroundXmlCheck::AwaitTaken(size_t end) {
  std::unique_lock<std::mutex> lock(state_->mutex);
  if (state_->taken >= end) return;
  state_->wanted = end;
  state_->progress.wait(lock, [&] { return state_->taken >= end; });
  state_->wanted = 0;
}

const std::optional<XmlFault>& BackgroundXmlCheck::Result() {
  if (state_->thread.joinable()) state_->thread.join();
  return state_->result;
}

}  // namespace quarvel
