#include "util/BackgroundXmlCheck.h"

#include <exception>
#include <thread>

#include "util/XmlFaultWording.h"

namespace quarvel {

struct BackgroundXmlCheck::State {
  std::thread thread;
  std::optional<XmlFault> result;
};

BackgroundXmlCheck::BackgroundXmlCheck(XmlTextReader read, XmlDocumentKind kind) : state_(std::make_unique<State>()) {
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
  });
}

BackgroundXmlCheck::~BackgroundXmlCheck() {
  if (state_->thread.joinable()) state_->thread.join();
}

const std::optional<XmlFault>& BackgroundXmlCheck::Result() {
  if (state_->thread.joinable()) state_->thread.join();
  return state_->result;
}

}  // namespace quarvel
