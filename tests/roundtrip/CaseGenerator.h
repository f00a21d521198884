// Random schemes and archives that fit them, for the round-trip property
// tests.
//
// A case is a scheme with a handful of container types and an archive of
// objects of those types, both as file text. The scheme draws on every
// field form (text and attribute form, the five collection kinds, packed
// lists of all 21 value types, clip and channel items with sub-fields),
// nested types with inherited fields ("XDesc" types among them), "Xver" and
// "Nver" gates, the named resource types directly inside "XResourceDetails",
// "XGroup" (whose name prefixes the ids below it) and "XImage" with its pixel
// data. The archive's objects form a reference graph from the root with
// shared targets, cycles and self-references; values come from ValueTexts.
//
// The archive need not be in the form the program writes (fields in another
// order, other letter case where the format ignores it, unknown elements,
// "Xid" values, a type list in its own order or none at all), but it keeps
// to what the format can carry through a conversion:
//  - every object is reached from the root, so every container gets bytes;
//  - containers are told apart by their "CTNR" prefix, so no generated
//    bytes hold "CTNR", and a container may lack the prefix only at the
//    start of the file or right behind one whose end its type's rule
//    computes (one without the prefix ends where the next prefix begins);
//  - the types with their own layout rules (named resources, "XGroup") start
//    with the fields that those rules read;
//  - a resource's name, which becomes its id, is not empty;
//  - values keep the number of items the element announces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace quarvel::test {

struct GeneratedCase {
  std::string scheme;   // the scheme file's text
  std::string archive;  // the archive file's text
  std::string summary;  // one line on what the case holds
  // The archive as a user may have edited it (see ArchiveEdits.h), and what
  // the edits were.
  std::string edited_archive;
  std::string edits;

  size_t objects = 0;
  size_t unprefixed = 0;  // objects with "NoCntr": containers without the "CTNR" prefix
  size_t images = 0;  // "XImage" objects
  // Files written with "-ximg-file bin": one per non-empty packed XBase64Byte
  // list of an "XImage" object (its pixel data, and any other such list of
  // the object, which goes to the image code as well).
  size_t image_files = 0;
  // Files written with "-ximg-file dds", "png" or "tga": such lists that are
  // exactly the chain of a picture format the object describes; the others
  // stay Base64. Every such picture gives its data back, mip levels, DXT
  // blocks and X bytes included.
  size_t picture_files = 0;
};

GeneratedCase GenerateCase(uint64_t case_seed);

}  // namespace quarvel::test
