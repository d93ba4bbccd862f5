#include "sidelists/group_names.h"

#include <string>

#include "helpers/helpers.h"
#include "helpers/line_file.h"

namespace kw {

std::vector<GroupNamePair> GroupNameTable;

void LoadGroupNames(std::string_view fileName) {
    GroupNameTable.clear();
    linefile::LineReader reader(fileName);
    while (!reader.AtEnd()) {
        Str255 first = reader.ReadLine();
        // An empty line or one that begins with a blank ends the table.
        if (first.empty() || first[0] == ' ') break;
        Str255 second = reader.ReadLine();  // empty at the end of the file
        GroupNameTable.push_back(GroupNamePair{first, second});
    }
}

Str255 GroupNameForward(std::string_view name, bool ignoreCase) {
    for (const GroupNamePair& pair : GroupNameTable) {
        bool same = ignoreCase ? SameTextDe(pair.First, name) : pair.First.view() == name;
        if (same) return pair.Second;
    }
    return Str255(name);
}

Str255 GroupNameBack(std::string_view name) {
    for (const GroupNamePair& pair : GroupNameTable)
        if (SameTextDe(pair.Second, name)) return pair.First;
    return Str255(name);
}

bool RenameMausGroup(std::string_view oldName, std::string_view newName) {
    // The new name is copied first: oldName or newName may be a pair's own text.
    Str255 renamed = newName;
    Str255 old = oldName;
    bool changed = false;
    for (GroupNamePair& pair : GroupNameTable) {
        if (SameTextDe(pair.Second, old)) {
            pair.Second = renamed;
            changed = true;
        }
    }
    return changed;
}

void SaveGroupNames(std::string_view fileName) {
    // Through a temporary file: a failed write leaves the old file whole.
    linefile::ReplaceFile(fileName, "", false, [](linefile::LineWriter& out) {
        for (const GroupNamePair& pair : GroupNameTable) {
            out.WriteLine(pair.First);
            out.WriteLine(pair.Second);
        }
    });
}

}  // namespace kw
