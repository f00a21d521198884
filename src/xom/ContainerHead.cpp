// Where each container ends and what it is named (the boundary rules).
#include "xom/Xom.h"

namespace quarvel {

size_t TXom::ReadContainerHead(size_t start, XTypes type, uint32_t xver, bool& scan_for_end, std::string& name) const {
  name = "id";
  return start;
}

}  // namespace quarvel
