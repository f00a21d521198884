// Converting many files in one run: several inputs, folders and wildcard
// patterns.
//
// The files are found first, and any input that names nothing convertible
// (a missing file, an extension other than ".xom" or ".xml", a folder or
// pattern without files) or any output that would replace an input of the
// batch ends the run before anything is converted. The scheme is then read
// once and shared, read-only, by "-j" workers (one per core by default),
// each converting one file at a time; everything a conversion changes is its
// own. Each file's lines are printed together, in the order of the files,
// every line headed by the file's path. On a terminal a progress line is
// kept up to date below them. At the end come a summary, the failed files
// with their first error and, with "-verify", the files that do not convert
// back, grouped by what holds their first difference.
//
// Outputs go beside their inputs, or with "-out <dir>" into a tree under
// that folder that mirrors the inputs' (below each folder or pattern base;
// a file named alone goes to the top). Each archive's pictures go to a
// folder of their own beside it, named after it; with "-ximg-dir" all go to
// that folder, numbered across the batch in the order of the files.
//
// Ctrl-C stops the batch once the files in progress are done.
#pragma once

namespace quarvel {

class Diagnostics;
struct Settings;

// Exit code: 0 when every file completed; otherwise 2 when any file ended
// with an error of the program's own (or the batch was interrupted), else 1
// when any file could not be read or written or was not well-formed, else 3
// when "-verify" found a file that does not convert back.
int RunBatch(Settings& settings, Diagnostics& console);

}  // namespace quarvel
