// The well-formedness check (util/XmlCheck.h) of a large archive on a thread
// of its own, so that it runs beside the archive's conversion on the second
// core.
#pragma once

#include <memory>
#include <optional>

#include "util/XmlCheck.h"

namespace quarvel {

// CheckXml on a thread of its own. `read` must deliver text that nothing
// changes until the result is taken. The destructor waits for the thread (a
// run that fails for another reason still ends cleanly).
class BackgroundXmlCheck {
 public:
  BackgroundXmlCheck(XmlTextReader read, XmlDocumentKind kind);
  BackgroundXmlCheck(const BackgroundXmlCheck&) = delete;
  BackgroundXmlCheck& operator=(const BackgroundXmlCheck&) = delete;
  ~BackgroundXmlCheck();

  // Waits for the check to end and returns its verdict (the same at every call).
  const std::optional<XmlFault>& Result();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace quarvel
