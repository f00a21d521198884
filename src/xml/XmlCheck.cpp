// The well-formedness check: libxml2 driven as a pull parser over the text
// a reader hands it, with callbacks that refuse every entity and take the
// first fault. Its words come from xml/XmlFaultWording.cpp.
#include "xml/XmlCheck.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "util/TextPosition.h"
#include "xml/XmlFaultWording.h"

namespace quarvel {
namespace {

// libxml2 is run as a pull parser with a SAX1 handler: names with colons are
// plain names, no tree is built, and a DOCTYPE is read for form only (no
// external subset, no entity substitution, no default attributes: those
// would need XML_PARSE_DTDLOAD, XML_PARSE_NOENT or XML_PARSE_DTDATTR).
// "Huge" lifts the limits on text length a large mesh's archive exceeds;
// the text is UTF-8 already, so the declared encoding is not acted on.
constexpr int kParseOptions = XML_PARSE_HUGE | XML_PARSE_NONET | XML_PARSE_IGNORE_ENC;

// Not XML_SAX2_MAGIC: libxml2 then takes the handler as a SAX1 one and
// parses without namespaces.
constexpr unsigned kSax1Handler = 1;

// The '&' (or '%') of the reference `name` that ends at the cursor.
const unsigned char* ReferenceStart(const ParserWindow& at, std::string_view name) {
  const size_t length = name.size() + 2;
  if (!at.base || static_cast<size_t>(at.cur - at.base) < length || at.cur[-1] != ';') return nullptr;
  const unsigned char* start = at.cur - length;
  return *start == '&' || *start == '%' ? start : nullptr;
}

// ---- Lines ---------------------------------------------------------------------------

// The line numbers of start tags, for the messages that name the line an
// element was opened on. libxml2 counts lines itself, but not a lone CR as a
// line end, and its SAX1 parser reports no line for an end tag's start tag;
// so the check counts as util/TextPosition.h counts (LF, CR LF or a lone CR).
// The starts of lines are taken from the text as it is read and forgotten
// once libxml2 has dropped the bytes: only the lines of the part it holds are
// kept.
class LineStarts {
 public:
  void Take(const char* bytes, size_t n, size_t offset) {
    // Most texts end their lines with LF alone: then the line ends are found
    // with memchr, a line at a time, rather than a byte at a time.
    if (!last_was_cr_ && !std::memchr(bytes, '\r', n)) {
      for (const char* p = bytes; (p = static_cast<const char*>(std::memchr(p, '\n', n - (p - bytes)))); ++p)
        starts_.push_back(offset + static_cast<size_t>(p - bytes) + 1);
      return;
    }
    for (size_t i = 0; i < n; ++i) {
      const char b = bytes[i];
      if (b == '\n' && last_was_cr_)
        starts_.back() = offset + i + 1;  // the LF of a CR LF
      else if (b == '\n' || b == '\r')
        starts_.push_back(offset + i + 1);
      last_was_cr_ = b == '\r';
    }
  }
  // Keeps the line that holds `offset` and those after it. The starts
  // forgotten are dropped many at a time, not one by one.
  void Forget(size_t offset) {
    while (head_ + 1 < starts_.size() && starts_[head_ + 1] <= offset) {
      ++head_;
      ++first_line_;
    }
    if (head_ >= kDropInBulk && head_ * 2 >= starts_.size()) {
      starts_.erase(starts_.begin(), starts_.begin() + static_cast<ptrdiff_t>(head_));
      cursor_ -= std::min(cursor_, head_);
      head_ = 0;
    }
    cursor_ = std::max(cursor_, head_);
  }
  // Start tags are asked for in the order of the text, so the search goes
  // on from the line of the one before: every line is passed once.
  size_t LineOf(size_t offset) {
    if (starts_[cursor_] > offset) {
      const auto after = std::upper_bound(starts_.begin() + static_cast<ptrdiff_t>(head_), starts_.end(), offset);
      cursor_ = std::max(head_, static_cast<size_t>(after - starts_.begin()) - 1);
    }
    while (cursor_ + 1 < starts_.size() && starts_[cursor_ + 1] <= offset) ++cursor_;
    return first_line_ + (cursor_ - head_);
  }

 private:
  static constexpr size_t kDropInBulk = 1024;
  std::vector<size_t> starts_{0};
  size_t head_ = 0;        // the first start kept
  size_t cursor_ = 0;      // the line of the last offset asked for
  size_t first_line_ = 1;  // the line that starts at starts_[head_]
  bool last_was_cr_ = false;
};

// ---- The parse ----------------------------------------------------------------------

// One run of the check: what the callbacks share.
struct Run {
  const XmlTextReader& read;
  // The whole text, when it lies in memory (it is still handed to libxml2
  // by `read`, piece by piece); empty when only the reader has it.
  std::string_view text;
  XmlDocumentKind kind;
  xmlParserCtxtPtr ctxt = nullptr;
  size_t delivered = 0;
  std::optional<XmlFault> fault;
  // libxml2 takes a zero byte for the end of the text: after the root
  // element, what follows it would be dropped without a word. XML allows
  // U+0000 nowhere, so the first one is a fault of its own.
  std::optional<size_t> first_zero;
  // The open elements' start tags, innermost last. From a reader alone,
  // the text is not kept, so a tag's line is counted as the tag is read.
  // A text in memory keeps the offset of the tag's end, and the tag's start
  // and line are looked for only for a fault.
  LineStarts lines;
  std::vector<size_t> open_tags;
  // Told of the elements above its depth limit (a text in memory only).
  XmlElementListener* listener = nullptr;
  size_t listened_depth = 0;

  Run(const XmlTextReader& reader, std::string_view whole, XmlDocumentKind k, XmlElementListener* l)
      : read(reader), text(whole), kind(k), listener(l), listened_depth(l ? l->DepthLimit() : 0) {}

  bool InMemory() const { return text.data() != nullptr; }
  size_t OpenLine() const {
    if (open_tags.empty()) return 0;
    if (!InMemory()) return open_tags.back();
    // An attribute value holds no '<': the last one before a start tag's
    // end is its start.
    const size_t end = open_tags.back();
    const size_t start = text.substr(0, end).rfind('<');
    return PositionOf(text, start == std::string_view::npos ? end : start).line;
  }
  void Record(XmlFault f) {
    if (!fault) fault = std::move(f);
  }
};

// Callbacks are called from C: no exception may leave them. One that cannot
// record its fault (out of memory) gives a general one.
template <typename F>
void Guarded(Run& run, F&& body) {
  try {
    body();
  } catch (...) {
    if (!run.fault)
      run.fault = XmlFault{run.delivered, NotCheckedWording(run.kind)};
  }
}

// libxml2 looks ahead only as far as one read reached: a "]]>" split
// between two short reads goes unseen. So each read is filled as far as the
// text goes, however small the reader's pieces.
int ReadPiece(void* context, char* buffer, int length) {
  Run& run = *static_cast<Run*>(context);
  // After the first fault the rest of the text changes nothing: libxml2 is
  // told the text has ended instead of reading a large archive to its end.
  if (run.fault) return 0;
  const size_t capacity = static_cast<size_t>(length);
  size_t filled = 0;
  while (filled < capacity) {
    std::optional<size_t> got;
    Guarded(run, [&] { got = run.read(buffer + filled, capacity - filled); });
    if (run.fault) return -1;
    if (!got || *got > capacity - filled) {
      run.Record({run.delivered + filled, NotReadToItsEndWording(run.kind)});
      return -1;
    }
    if (*got == 0) break;
    filled += *got;
  }
  if (!run.InMemory()) {
    if (!run.first_zero)
      if (const void* zero = std::memchr(buffer, 0, filled))
        run.first_zero = run.delivered + static_cast<size_t>(static_cast<const char*>(zero) - buffer);
    Guarded(run, [&] {
      run.lines.Take(buffer, filled, run.delivered);
      if (run.ctxt && run.ctxt->input) run.lines.Forget(static_cast<size_t>(run.ctxt->input->consumed));
    });
  }
  run.delivered += filled;
  return static_cast<int>(filled);
}

int FinishReading(void*) { return 0; }

void OnError(void* context, const char*, ...) {
  Run& run = *static_cast<Run*>(context);
  const xmlError* error = xmlCtxtGetLastError(run.ctxt);
  // Warnings and errors below fatal leave the document well-formed; after
  // the first fatal error libxml2 reports what follows from it.
  // An undeclared entity is only an error to libxml2 when a DOCTYPE names
  // an external subset; it is a fault here in any case (the entity callbacks
  // catch it first, this is for safety).
  if (run.fault || !error) return;
  if (error->level != XML_ERR_FATAL && error->code != XML_WAR_UNDECLARED_ENTITY) return;
  Guarded(run, [&] { run.Record(DescribeFault(*error, ParserWindow::Of(run.ctxt), run.kind, run.OpenLine())); });
}

std::string_view NameOf(const xmlChar* name) { return reinterpret_cast<const char*>(name); }

// Tells the listener of a start tag that ends at `end` (its '>' or "/>").
void TellStarted(Run& run, std::string_view name, size_t end) {
  const size_t depth = run.open_tags.size();
  if (depth >= run.listened_depth) return;
  const size_t begin = run.text.substr(0, end).rfind('<');
  const size_t head_end = end + (end < run.text.size() && run.text[end] == '/' ? 2 : 1);
  if (!run.listener->Started(depth, begin, head_end, name)) run.listened_depth = 0;
}

// SAX1 reports a start tag once its attributes are read: the cursor stands
// at its '>' or "/>", and its '<' is the last one before (an attribute value
// holds no '<'). A start tag so long that libxml2 has dropped its start
// counts from its end.
void OnStartElement(void* context, const xmlChar* name, const xmlChar**) {
  Run& run = *static_cast<Run*>(context);
  Guarded(run, [&] {
    const ParserWindow at = ParserWindow::Of(run.ctxt);
    if (!at.base) return;
    if (run.InMemory()) {
      const size_t end = at.OffsetOf(at.cur);
      if (run.listener) TellStarted(run, NameOf(name), end);
      run.open_tags.push_back(end);
      return;
    }
    const unsigned char* start = at.FindBack('<');
    run.open_tags.push_back(run.lines.LineOf(at.OffsetOf(start ? start : at.cur)));
  });
}

// The cursor stands just after the end tag, or after the "/>".
void OnEndElement(void* context, const xmlChar*) {
  Run& run = *static_cast<Run*>(context);
  if (run.open_tags.empty()) return;
  run.open_tags.pop_back();
  const size_t depth = run.open_tags.size();
  if (depth < run.listened_depth) {
    const ParserWindow at = ParserWindow::Of(run.ctxt);
    if (at.base) run.listener->Ended(depth, at.OffsetOf(at.cur));
  }
}

size_t ReferenceOffset(const Run& run, std::string_view name) {
  const ParserWindow at = ParserWindow::Of(run.ctxt);
  const unsigned char* start = ReferenceStart(at, name);
  return at.base ? at.OffsetOf(start ? start : at.cur) : run.delivered;
}

// libxml2 asks for every entity that is not one of the five predefined ones,
// in content and in attribute values; none is ever given. The parser is
// stopped there (after the place is taken: stopping drops libxml2's buffer),
// since nothing after the reference can change the verdict.
//
// libxml2 also asks, in the DOCTYPE, right after reading an entity's
// declaration (to keep its text as written). That is no reference: the
// declaration's '>' stands before the cursor, where a reference has its ';'.
bool AsksForDeclaration(const Run& run) {
  const ParserWindow at = ParserWindow::Of(run.ctxt);
  return run.ctxt->inSubset != 0 && at.base && at.cur > at.base && at.cur[-1] == '>';
}

template <typename Wording>
xmlEntityPtr RefuseReference(void* context, const xmlChar* name, Wording wording) {
  Run& run = *static_cast<Run*>(context);
  if (AsksForDeclaration(run)) return nullptr;
  Guarded(run, [&] { run.Record({ReferenceOffset(run, NameOf(name)), wording(NameOf(name), run.kind)}); });
  xmlStopParser(run.ctxt);
  return nullptr;
}

xmlEntityPtr OnEntityReference(void* context, const xmlChar* name) {
  return RefuseReference(context, name, UndefinedEntityWording);
}

xmlEntityPtr OnParameterEntityReference(void* context, const xmlChar* name) {
  return RefuseReference(context, name, ParameterEntityWording);
}

// libxml2's parser passes on a notation declared with neither a SYSTEM nor a
// PUBLIC identifier; the fault is found where a notation is stored (its tree
// builder refuses it there). Nothing is stored here, so the check refuses it
// itself, as the same fault, and stops: nothing after it changes the verdict.
void OnNotationDeclaration(void* context, const xmlChar* name, const xmlChar* public_id, const xmlChar* system_id) {
  Run& run = *static_cast<Run*>(context);
  if (public_id || system_id) return;
  xmlError error{};
  error.code = XML_ERR_NOTATION_PROCESSING;
  error.level = XML_ERR_FATAL;
  error.str1 = const_cast<char*>(reinterpret_cast<const char*>(name));
  Guarded(run, [&] { run.Record(DescribeFault(error, ParserWindow::Of(run.ctxt), run.kind, run.OpenLine())); });
  xmlStopParser(run.ctxt);
}

// The handler: everything that would build or store something is left out,
// entityDecl above all, so a declared entity is never kept for expansion.
xmlSAXHandler CheckingHandler() {
  xmlSAXHandler sax;
  std::memset(&sax, 0, sizeof sax);
  sax.initialized = kSax1Handler;
  sax.startElement = OnStartElement;
  sax.endElement = OnEndElement;
  sax.getEntity = OnEntityReference;
  sax.getParameterEntity = OnParameterEntityReference;
  sax.notationDecl = OnNotationDeclaration;
  sax.error = OnError;
  sax.fatalError = OnError;
  return sax;
}

// Defence in depth: no external subset or entity is ever asked for, and if
// libxml2 asked, nothing would be read.
xmlParserInputPtr RefuseExternalEntity(const char*, const char*, xmlParserCtxtPtr) { return nullptr; }

void InitialiseLibxml2() {
  static std::once_flag once;
  std::call_once(once, [] {
    xmlInitParser();
    xmlSetExternalEntityLoader(RefuseExternalEntity);
  });
}

struct FreeContext {
  void operator()(xmlParserCtxtPtr ctxt) const {
    // A DOCTYPE with entity declarations makes libxml2 keep a document of
    // its own for them, which the context does not free.
    if (ctxt->myDoc) xmlFreeDoc(ctxt->myDoc);
    ctxt->myDoc = nullptr;
    xmlFreeParserCtxt(ctxt);
  }
};

std::optional<XmlFault> Check(const XmlTextReader& read, std::string_view whole, XmlDocumentKind kind,
                              XmlElementListener* listener = nullptr) {
  InitialiseLibxml2();
  Run run(read, whole, kind, listener);
  if (run.InMemory())
    if (const void* zero = std::memchr(whole.data(), 0, whole.size()))
      run.first_zero = static_cast<size_t>(static_cast<const char*>(zero) - whole.data());
  xmlSAXHandler sax = CheckingHandler();
  std::unique_ptr<xmlParserCtxt, FreeContext> ctxt(
      xmlCreateIOParserCtxt(&sax, &run, ReadPiece, FinishReading, &run, XML_CHAR_ENCODING_NONE));
  if (!ctxt) return XmlFault{0, NotCheckedWording(kind)};
  run.ctxt = ctxt.get();
  // The text is UTF-8: naming the encoding keeps libxml2 from guessing
  // another one from the first bytes (and counting offsets in it).
  ctxt->encoding = xmlStrdup(reinterpret_cast<const xmlChar*>("UTF-8"));
  xmlCtxtUseOptions(ctxt.get(), kParseOptions);
  xmlParseDocument(ctxt.get());
  if (!run.fault && !ctxt->wellFormed)
    run.fault = XmlFault{0, NotWellFormedWording(kind)};
  if (run.first_zero && (!run.fault || run.fault->offset >= *run.first_zero))
    run.fault = XmlFault{*run.first_zero, ZeroCharacterWording()};
  return run.fault;
}

// The text is handed to libxml2 by a reader all the same, a few kilobytes
// at a time: libxml2 2.9 misreads a text it is given as a fixed buffer
// (xmlParserInputBufferCreateStatic), and a copy of its own would cost a
// fresh buffer of the text's size.
std::optional<XmlFault> CheckInMemory(std::string_view text, XmlDocumentKind kind, XmlElementListener* listener) {
  size_t at = 0;
  return Check(
      [&](char* into, size_t capacity) -> std::optional<size_t> {
        const size_t n = std::min(capacity, text.size() - at);
        if (n > 0) std::memcpy(into, text.data() + at, n);  // an empty text may have no data at all
        at += n;
        return n;
      },
      text.empty() ? std::string_view() : text, kind, text.empty() ? nullptr : listener);
}

}  // namespace

std::optional<XmlFault> CheckXml(const XmlTextReader& read, XmlDocumentKind kind) { return Check(read, {}, kind); }

std::optional<XmlFault> CheckXml(std::string_view utf8_text, XmlDocumentKind kind) {
  return CheckInMemory(utf8_text, kind, nullptr);
}

std::optional<XmlFault> CheckXml(std::string_view utf8_text, XmlDocumentKind kind, XmlElementListener& listener) {
  return CheckInMemory(utf8_text, kind, &listener);
}

}  // namespace quarvel
