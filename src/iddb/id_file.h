// KETTWERK.IDS: the ID pairs between runs, with its flags word.
#pragma once

#include <cstdint>
#include <string_view>

namespace kw {

extern std::uint16_t IdsFlags;

bool LoadIds(std::string_view fileName);
void SaveIds(std::string_view fileName, bool quiet);

}  // namespace kw
