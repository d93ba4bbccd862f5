// The list of pending external MausNet IDs (the .ELN file beside the ID file).
#pragma once

#include <array>
#include <string_view>

#include "helpers/text.h"

namespace kw {

struct ElnSlot {
    bool Free = true;
    bool Used = false;  // filled at least once (a released slot keeps its texts)
    Text<80> Key;
    Text<20> Id;
};

constexpr int kElnSlots = 255;
// Slots 1 to 255; index 0 is never used.
extern std::array<ElnSlot, kElnSlots + 1> ElnTable;

Text<127> ElnFileName(std::string_view idsFileName);
void LoadEln(std::string_view fileName);
void AddEln(std::string_view key, std::string_view id);
// Slot number, or 0 when no slot has this key.
int FindEln(std::string_view key);
void ReleaseEln(int slot);
void SaveEln(std::string_view fileName);

}  // namespace kw
