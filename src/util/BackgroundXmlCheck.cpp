#include "util/BackgroundXmlCheck.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <limits>
#include <mutex>
#include <thread>

#include "util/XmlFaultWording.h"

namespace quarvel {

struct BackgroundXmlCheck::State {
  std::thread thread;
  std::optional<XmlFault> result;
  // How much of a text in memory the check has taken; the largest size_t
  // once it has ended.
  std::mutex mutex;
  std::condition_variable progress;
  size_t taken = 0;

  void Publish(size_t offset) {
    {
      const std::lock_guard<std::mutex> lock(mutex);
      taken = offset;
    }
    progress.notify_all();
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
  state_->progress.wait(lock, [&] { return state_->taken >= end; });
}

const std::optional<XmlFault>& BackgroundXmlCheck::Result() {
  if (state_->thread.joinable()) state_->thread.join();
  return state_->result;
}

}  // namespace quarvel
