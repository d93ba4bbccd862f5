/*
 * Keeps up to 255 key and ID pairs in ElnTable and moves them to and from a text file of line
 * pairs. LoadEln clears the table and fills slots from 1 upward, and SaveEln writes back only the
 * slots in use. A released slot keeps its texts and its Used mark, so lookups and duplicate checks
 * still see it until AddEln fills it again.
 */
#include "iddb/eln_list.h"

#include <memory>
#include <string>

#include "control/abort.h"
#include "control/run_state.h"
#include "helpers/helpers.h"
#include "helpers/line_file.h"

namespace kw {

std::array<ElnSlot, kElnSlots + 1> ElnTable;

namespace {

// Used alone is not enough, because ReleaseEln leaves Used set; a released slot is told apart only
// by its Free mark.
bool IsLive(const ElnSlot& slot) { return slot.Used && !slot.Free; }

}  // namespace

Text<127> ElnFileName(std::string_view idsFileName) {
    SplitName parts = SplitFileName(idsFileName);
    return Concat<127>(parts.folder, parts.name, ".ELN");
}

void LoadEln(std::string_view fileName) {
    ElnTable.fill(ElnSlot{});
    if (!FileExists(fileName)) return;
    auto reader = std::make_unique<linefile::LineReader>(fileName);
    int slot = 0;
    while (!reader->AtEnd()) {
        ++slot;
        // A 256th pair has no slot, so it stops the run as an internal failure.
        if (slot > kElnSlots) FailInternal(kIndexOutOfRange);
        ElnSlot& entry = ElnTable[static_cast<std::size_t>(slot)];
        // A key on the file's last line gets an empty ID, because ReadLine gives an empty line at
        // the end.
        reader->ReadLine(entry.Key);
        reader->ReadLine(entry.Id);
        entry.Used = true;
        entry.Free = false;
    }
    reader->Close();
}

void AddEln(std::string_view key, std::string_view id) {
    Text<80> newKey = key;
    Text<20> newId = id;
    for (int slot = 1; slot <= kElnSlots; ++slot) {
        const ElnSlot& entry = ElnTable[static_cast<std::size_t>(slot)];
        // Released slots count here too, so a pair equal to a released one is not added again.
        if (entry.Used && entry.Key == newKey && entry.Id == newId) return;
    }
    for (int slot = 1; slot <= kElnSlots; ++slot) {
        ElnSlot& entry = ElnTable[static_cast<std::size_t>(slot)];
        if (entry.Free) {
            entry.Key = newKey;
            entry.Id = newId;
            entry.Used = true;
            entry.Free = false;
            return;
        }
    }
    Abort(10, "Zuviele neue Mitteilungen im Infile.");
}

int FindEln(std::string_view key) {
    for (int slot = 1; slot <= kElnSlots; ++slot) {
        const ElnSlot& entry = ElnTable[static_cast<std::size_t>(slot)];
        if (entry.Used && entry.Key.view() == key) return slot;
    }
    return 0;
}

void ReleaseEln(int slot) {
    if (slot < 1 || slot > kElnSlots) FailInternal(kIndexOutOfRange);
    ElnTable[static_cast<std::size_t>(slot)].Free = true;
}

void SaveEln(std::string_view fileName) {
    linefile::ReplaceFile(fileName, ".EBK", options.keepBackups, [](linefile::LineWriter& out) {
        for (int slot = 1; slot <= kElnSlots; ++slot) {
            const ElnSlot& entry = ElnTable[static_cast<std::size_t>(slot)];
            if (!IsLive(entry)) continue;
            out.WriteLine(entry.Key);
            out.WriteLine(entry.Id);
        }
    });
}

}  // namespace kw
