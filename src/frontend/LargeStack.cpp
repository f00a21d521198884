#include "frontend/LargeStack.h"

#include "util/Platform.h"

namespace quarvel {

namespace {

struct BodyCall {
  const std::function<int()>* body;
  int result;
};

void CallBody(void* arg) {
  auto* call = static_cast<BodyCall*>(arg);
  call->result = (*call->body)();
}

}  // namespace

int RunOnLargeStack(const std::function<int()>& body, size_t stack_bytes) {
  BodyCall call{&body, 0};
  if (!RunOnThread(&CallBody, &call, stack_bytes)) return body();
  return call.result;
}

}  // namespace quarvel
