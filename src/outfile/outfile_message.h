// The conversion of one outgoing message between ParseMessage and
// WriteMessage: its own pair, its reference as comment chain, the part
// numbering of repeated Internet IDs and the normalisation of its IDs.
#pragma once

#include <string_view>

#include "helpers/text.h"

namespace kw {

// What the store knows about a message's Internet ID.
struct MidFlags {
    bool knownMid = false;  // the store pairs mid with some Maus-ID
    bool ownMid = false;    // the store pairs mid with "#" + id
};
MidFlags TestMid(std::string_view mid, std::string_view id);

// " (n [KETTWERK])"
Str255 PartSuffix(int n);

// Converts the current message record (kw::message).
void ConvertOutfileMessage();

}  // namespace kw
