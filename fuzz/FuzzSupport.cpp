#include "FuzzSupport.h"

#include <cstdio>

namespace quarvel::fuzz {

void SilenceStdout() {
  static bool done = false;
  if (done) return;
  done = true;
  if (!std::freopen("/dev/null", "w", stdout)) std::perror("freopen");
}

}  // namespace quarvel::fuzz
