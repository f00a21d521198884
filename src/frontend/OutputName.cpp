/*
 * Picks a run's output name, then refuses one that names the input; neither step creates anything.
 */
#include "frontend/OutputName.h"

#include "util/Errors.h"
#include "platform/FileIO.h"

namespace quarvel {

std::string OutputNameFor(const Settings& settings, std::string_view extension) {
  // Returned without the extension being applied, so "-out a" stays "a" here.
  if (settings.output_option) return settings.output_file_name;
  return ChangeExtension(settings.input_file_name, extension);
}

std::string CheckedOutputName(const Settings& settings, std::string candidate) {
  // Equal text is refused without consulting SameFile, which catches other spellings.
  if (candidate == settings.input_file_name || SameFile(candidate, settings.input_file_name))
    throw RunError(ErrorKind::OutputIsInput, {candidate});
  return candidate;
}

}  // namespace quarvel
