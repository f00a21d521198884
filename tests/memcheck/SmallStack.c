// Preloaded into the program when it runs under memcheck
// (tests/memcheck/memcheck-run): caps the stack size a thread asks for at
// 64 MiB. The program runs its work on a thread with a 1 GiB stack (address
// space only; see src/frontend/LargeStack.h), and memcheck spends about
// three seconds of each run marking up the shadow of that stack, several
// times what a test's conversion costs. No test converts anything nested
// deeply enough to need more than 64 MiB of stack (those that do test the
// decoder and encoder in-process).
#define _GNU_SOURCE
#include <dlfcn.h>
#include <pthread.h>

int pthread_attr_setstacksize(pthread_attr_t* attr, size_t bytes) {
  const size_t cap = (size_t)64 << 20;
  int (*const set)(pthread_attr_t*, size_t) =
      (int (*)(pthread_attr_t*, size_t))dlsym(RTLD_NEXT, "pthread_attr_setstacksize");
  return set(attr, bytes < cap ? bytes : cap);
}
