// Stand-ins for the two conversion runs until they are built: each ends the
// run with its own error line and writes nothing.
#include "frontend/Runs.h"
#include "util/Errors.h"

namespace quarvel {

}  // namespace quarvel
