// The /L table: for each message class letter the age limit in days and
// the cutoff date computed from today.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "helpers/text.h"

namespace kw {

struct DeletionSpec {
    char Letter = 0;  // 0 = free entry, end of the filled entries
    std::int32_t Seen = 0;
    std::int32_t Deleted = 0;
    std::int32_t Days = 0;
    Text<8> Cutoff;
};

constexpr int kDeletionSpecs = 20;
extern std::array<DeletionSpec, kDeletionSpecs> DeletionTable;

void LoadDeletionSpecs(std::string_view fileName);
void ComputeCutoffs();
// The first filled entry with this letter, or nullptr.
DeletionSpec* FindDeletionSpec(char letter);

}  // namespace kw
