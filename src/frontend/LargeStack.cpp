#include "frontend/LargeStack.h"

#include <pthread.h>

namespace quarvel {

namespace {

struct ThreadCall {
  const std::function<int()>* body;
  int result;
};

void* ThreadMain(void* arg) {
  auto* call = static_cast<ThreadCall*>(arg);
  call->result = (*call->body)();
  return nullptr;
}

}  // namespace

int RunOnLargeStack(const std::function<int()>& body, size_t stack_bytes) {
  // std::thread cannot choose its stack size; pthreads can.
  ThreadCall call{&body, 0};
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return body();
  pthread_t thread;
  bool started = pthread_attr_setstacksize(&attr, stack_bytes) == 0 &&
                 pthread_create(&thread, &attr, &ThreadMain, &call) == 0;
  pthread_attr_destroy(&attr);
  if (!started) return body();
  pthread_join(thread, nullptr);
  return call.result;
}

}  // namespace quarvel
