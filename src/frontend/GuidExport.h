// The GUID list: a XOM file's type table (name, GUID, version of each type)
// as a small XML document with the scheme's root name, raw material for
// writing scheme files.
//
//   <?xml version="1.0" encoding="utf-8"?>
//   <xomSCHM>
//     <XTexture2D guid="{...}" Xver="1"/>
//     <XUnusedType guid="{...}" Xver="2">0</XUnusedType>
//   </xomSCHM>
//
// Lines end in CR LF. A type without containers in the file carries the text
// "0". Names are shown as stored, so a name the file cut to 31 characters
// stays cut.
#pragma once

#include <string>

#include "xom/Xom.h"

namespace quarvel {

// The GUID list document of `doc`'s type table.
std::string RenderGuidList(const TXom& doc);

}  // namespace quarvel
