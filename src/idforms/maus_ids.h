// Text rules between Maus-IDs (A12345@XY) and the Internet IDs of MausNet
// messages (prefix.a12345@xy + the MausNet domain suffix).
#pragma once

#include <string_view>

#include "helpers/text.h"

namespace kw {

// The system's settings, compiled in (see the CMake cache variables).
constexpr std::string_view kMausNetDomainSuffix = KETTWERK_MAUSNET_SUFFIX;
constexpr std::string_view kFidoNetDomainSuffix = KETTWERK_FIDONET_SUFFIX;

bool IsMausNetDomainId(std::string_view text);
bool IsMausId(std::string_view text);
// prefix + "." + Maus-ID in Internet form (umlauts as two letters) + suffix.
Str255 DerivedInternetId(std::string_view prefix, std::string_view mausKey);
void MausIdToInternetId(Str255& id, std::string_view prefix);
void InternetIdToMausId(Str255& id);
Str255 UmlautsFromPairs(std::string_view text);
void NormalizeToMausId(Str255& id);

}  // namespace kw
