#include "frontend/OutputName.h"

#include "util/Errors.h"
#include "platform/FileIO.h"

namespace quarvel {

std::string OutputNameFor(const Settings& settings, std::string_view extension) {
  if (settings.OutputOption) return settings.OutputFileName;
  return ChangeExtension(settings.InputFileName, extension);
}

std::string CheckedOutputName(const Settings& settings, std::string candidate) {
  if (candidate == settings.InputFileName || SameFile(candidate, settings.InputFileName))
    throw RunError(ErrorKind::OutputIsInput, {candidate});
  return candidate;
}

}  // namespace quarvel
