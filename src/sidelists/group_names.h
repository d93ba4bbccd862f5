// The group-name table of /G: pairs of gateway name (First) and box name
// (Second), read from and written back to the /G file.
#pragma once

#include <string_view>
#include <vector>

#include "helpers/text.h"

namespace kw {

struct GroupNamePair {
    Str255 First;
    Str255 Second;
};

// The pairs in file order; empty without /G.
extern std::vector<GroupNamePair> GroupNameTable;

void LoadGroupNames(std::string_view fileName);
Str255 GroupNameForward(std::string_view name, bool ignoreCase);
Str255 GroupNameBack(std::string_view name);
bool RenameMausGroup(std::string_view oldName, std::string_view newName);
void SaveGroupNames(std::string_view fileName);

}  // namespace kw
