// The well-formedness check (xml/XmlCheck.h) of a large archive on a thread
// of its own, so that it runs beside the archive's conversion on the second
// core.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>

#include "xml/XmlCheck.h"

namespace quarvel {

// CheckXml on a thread of its own. The destructor waits for the thread (a
// run that fails for another reason still ends cleanly).
class BackgroundXmlCheck {
 public:
  // Checks the text `read` delivers, which nothing may change until the
  // result is taken.
  BackgroundXmlCheck(XmlTextReader read, XmlDocumentKind kind);
  // Checks `text` in memory, which the caller may rewrite behind the check:
  // libxml2 copies every piece it is handed into a buffer of its own, so a
  // byte is free again once the check has taken it (AwaitTaken). The text
  // itself must stay allocated until the result is taken.
  BackgroundXmlCheck(std::string_view text, XmlDocumentKind kind);
  BackgroundXmlCheck(const BackgroundXmlCheck&) = delete;
  BackgroundXmlCheck& operator=(const BackgroundXmlCheck&) = delete;
  ~BackgroundXmlCheck();

  // Waits until the check has taken text[0, end) or has ended, whichever
  // comes first; after that the caller may change those bytes. For a check
  // of a text in memory; a check of a reader's text returns at once only
  // when it has ended.
  void AwaitTaken(size_t end);

  // Waits for the check to end and returns its verdict (the same at every call).
  const std::optional<XmlFault>& Result();

 private:
  struct State;
  void Start(XmlTextReader read, XmlDocumentKind kind);
  std::unique_ptr<State> state_;
};

}  // namespace quarvel
