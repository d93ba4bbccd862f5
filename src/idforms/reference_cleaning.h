// Cleaning of message IDs and references beyond the pure Maus-ID rules:
// stored MausNet IDs, FidoNet gateways, "%" parts, reply prefixes.
#pragma once

#include <cstdint>
#include <string_view>

#include "helpers/text.h"

namespace kw {

void ExpandMausIdRef(Str255& id);
bool IsFidoGatedMessage(std::string_view ownId, std::string_view refId);
void ResolveFidoCrcRef(Str255& refId);
bool IsHexText(std::string_view text);
void StripHexPercentPart(Str255& id);
// Removes "Re:", "Re^2:", "RE:" ... from the front; counts in run.reFiltered.
void StripReplyPrefixes(Str255& subject);

}  // namespace kw
