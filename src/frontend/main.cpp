// Quarvel: converts XOM files to XML archives and back, driven by a scheme.
#include <string>
#include <vector>

#include "frontend/LargeStack.h"
#include "frontend/Run.h"
#include "scheme/ValueCodec.h"

int main(int argc, char** argv) {
  quarvel::InitDecimalSeparatorFromEnvironment();
  std::vector<std::string> params(argv + (argc > 0 ? 1 : 0), argv + argc);
  // The conversions recurse along reference chains; see LargeStack.h.
  return quarvel::RunOnLargeStack([&params] { return quarvel::RunProgram(params); });
}
