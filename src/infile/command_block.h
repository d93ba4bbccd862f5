// Command blocks ("#CMD") of an Infile: group names become the box's names,
// ":I" lines go with /XW, everything else passes byte for byte.
#pragma once

#include <string>
#include <string_view>

#include "platform/platform.h"

namespace kw {

// Appends the rewritten block (its first line included) to out. Group
// names are renamed with /G, ":I" lines removed with /XW.
void RewriteCommandBlock(std::string_view block, std::string& out);

// Marks the ID file as having met a command block and writes the block in
// the window (exchange.blockLength bytes) to out.
void ConvertCommandBlock(platform::File& out);

}  // namespace kw
