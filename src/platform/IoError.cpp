/*
 * Turns an IoErrorKind and its arguments into the one line of text that an IoError carries. The
 * kind's numeric value picks a row of a constant table, and WordedLine makes the line from that
 * row's wording and the arguments.
 */
#include "platform/IoError.h"

#include "platform/Wording.h"

namespace quarvel {

namespace {

// Every IoError line, in the order of IoErrorKind.
constexpr Wording<IoErrorKind> kIoErrorWordings[] = {
    {IoErrorKind::CannotOpen, "Cannot open \"{path}\": {reason}"},
    {IoErrorKind::CannotRead, "Cannot read \"{path}\": {reason}"},
    {IoErrorKind::CannotCreate, "Cannot create \"{path}\": {reason}"},
    {IoErrorKind::CannotWrite, "Cannot write \"{path}\": {reason}"},
    {IoErrorKind::NotRegularFile, "Cannot read \"{path}\": not a regular file"},
    {IoErrorKind::StandardOutput, "Cannot write the archive to standard output"},
    {IoErrorKind::EncodingUnsupported, "{path}: the archive's encoding \"{encoding}\" is not supported"},
    {IoErrorKind::TooLargeToConvert, "{path}: archive too large for the \"{encoding}\" conversion"},
    {IoErrorKind::EightBitDeclared,
     "{path}:1:1: the XML declaration names {encoding}, but the file is written in 8-bit characters; "
     "write encoding=\"UTF-8\" or save the file as {encoding}"},
    {IoErrorKind::InvalidTextBytes,
     "{place}: bytes that are not valid {encoding}; was the file saved in another encoding?"},
    {IoErrorKind::NotWellFormed, "{place}: {fault}"},
    {IoErrorKind::SchemeNotWellFormed, "{place}: scheme file is not well-formed XML: {description}"},
    {IoErrorKind::ArchiveNotWellFormed, "{place}: archive is not well-formed XML: {description}"},
};
// IoErrorText indexes the table without a search, so a row out of place would report another
// kind's text; a new kind needs its row at the same position.
static_assert(WordsEveryKind(kIoErrorWordings), "kIoErrorWordings words every IoErrorKind once, in the enum's order");

}  // namespace

// InvalidTextBytes has the value 9 and so takes the tenth row. `kind` must be a real kind: Count
// is one past the last row.
std::string IoErrorText(IoErrorKind kind, std::initializer_list<std::string_view> args) {
  return WordedLine(kIoErrorWordings[static_cast<size_t>(kind)].text, args.begin(), args.size());
}

}  // namespace quarvel
