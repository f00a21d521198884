// Quarvel: converts XOM files to XML archives and back, driven by a scheme.
#include <string>
#include <vector>

#include "frontend/LargeStack.h"
#include "frontend/Run.h"
#include "scheme/ValueCodec.h"
#include "platform/Platform.h"

int main(int argc, char** argv) {
  quarvel::PrepareConsole();
  quarvel::InitDecimalSeparatorFromEnvironment();
  std::vector<std::string> params = quarvel::ProgramParameters(argc, argv);
  // Nested collection field nodes of the scheme are walked recursively; see LargeStack.h.
  const int code = quarvel::RunOnLargeStack([&params] { return quarvel::RunProgram(params); });
#ifdef _WIN32
  quarvel::HoldOwnConsoleWindow();
#endif
  return code;
}
