// Type table assembly: the first step of turning an archive back into a XOM
// document.
//
// The table lists one entry per container type (GUID, version, container
// count, name). It decides the order of the containers in the file (they are
// grouped by type in table order), gives each object element its type, and
// supplies the versions that gate version-dependent fields.
//
// Two sources:
//  - the archive's "xomTypes" list, when present: its children name the types
//    in file order (duplicates kept) and may override versions; the scheme
//    supplies GUIDs and default versions;
//  - otherwise a walk of the scheme that lists, in scheme order, the types
//    the archive's objects use, within the walk's stop rules (below).
#pragma once

#include <pugixml.hpp>

#include <cstdint>

namespace quarvel {

class TXom;
class Archive;
class Scheme;
class EncodeWarnings;
class SchemePlaces;

// Builds the table from the archive's "xomTypes" element: header Version from
// its "Xver" (2 when absent or not a number; SchmValue 0 for version 1), then
// one entry per child in order. Throws RunError for a child the scheme lacks
// (ArchiveTypeNotInScheme) and for a type node whose "guid" is not a GUID.
// `places` and `scheme_places`, when given, fill in the place of an error:
// in the archive, or in the scheme for a type node whose GUID or version
// does not read.
void BuildTypesFromArchive(TXom& doc, pugi::xml_node types, const Scheme& scheme,
                           const EncodeWarnings* places = nullptr, const SchemePlaces* scheme_places = nullptr);

// Builds the table by walking the scheme from `scheme_root`, listing every
// type node (one with "guid" and "Xver") whose name occurs anywhere below
// the archive's "xomObjects" element (element or attribute name, without
// regard to case), and class nodes ("Xtype" = "XClass") with such a
// subclass.
//
// The walk visits a node's children in order: a used type is listed and
// walked into; an unused child without "guid" (a field) ends the walk of
// that node's children; an unused type node is passed over with everything
// below it. Throws an "Error:" line for a listed node whose "guid" is not a
// GUID or whose "Xver" is not an integer.
void BuildTypesFromScheme(TXom& doc, pugi::xml_node scheme_root, const Archive& archive,
                          const SchemePlaces* scheme_places = nullptr);

// Appends one entry for `type_node`. `version_override` >= 0 replaces the
// node's "Xver" (read leniently: 0 when absent or not a number); with
// `strict_version` the node's "Xver" must be an integer.
void AddTypeEntry(TXom& doc, pugi::xml_node type_node, int64_t version_override, bool strict_version,
                  const SchemePlaces* scheme_places = nullptr);

}  // namespace quarvel
