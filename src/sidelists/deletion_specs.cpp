#include "sidelists/deletion_specs.h"

#include "control/abort.h"
#include "helpers/helpers.h"
#include "platform/platform.h"
#include "helpers/line_file.h"

namespace kw {

std::array<DeletionSpec, kDeletionSpecs> DeletionTable{};

namespace {

[[noreturn]] void MalformedLine() {
    Abort(19, "Fehlerhafter Aufbau der L\x94schdaten-Datei.");
}

// Reads one line of the /L file into the entry, or stops the run.
void ParseSpecLine(std::string_view line, DeletionSpec& entry) {
    // Find "(" letter ")": after every "(" look whether the next but one
    // character closes the parenthesis.
    std::string_view t = line;
    for (;;) {
        std::size_t open = t.find('(');
        if (open != std::string_view::npos) t = t.substr(open + 1);
        if (t.empty()) MalformedLine();
        if (t.size() >= 2 && t[1] == ')') break;
        if (t.find('(') == std::string_view::npos) MalformedLine();
    }
    entry.Letter = UpperAscii(t[0]);
    std::size_t assign = t.find(":=");
    std::string_view number = assign != std::string_view::npos ? t.substr(assign + 2) : t.substr(1);
    WholeNumber days = ReadWholeNumber(number);
    if (!days.ok) MalformedLine();
    entry.Days = days.value;
}

}  // namespace

void LoadDeletionSpecs(std::string_view fileName) {
    linefile::LineReader reader(fileName);
    int n = 0;
    while (!reader.AtEnd()) {
        ++n;
        if (n > kDeletionSpecs) FailInternal(kIndexOutOfRange);
        DeletionSpec& entry = DeletionTable[static_cast<std::size_t>(n - 1)];
        entry = DeletionSpec{};
        ParseSpecLine(reader.ReadLine(), entry);
    }
    for (int i = n; i < kDeletionSpecs; ++i) DeletionTable[static_cast<std::size_t>(i)] = DeletionSpec{};
    ComputeCutoffs();
}

void ComputeCutoffs() {
    platform::DateTime now = platform::Now();
    // A day count in which every month has 31 days and every year 372,
    // counted from 1994. Wide enough for any day count of the file.
    const std::int64_t today =
        (static_cast<std::int64_t>(now.year) - 1994) * 372 + (now.month - 1) * 31 + now.day;
    for (DeletionSpec& entry : DeletionTable) {
        if (entry.Letter == 0) continue;
        std::int64_t k = today - entry.Days;
        // The limit reaches back into the short month before the current one.
        if (entry.Days >= now.day) {
            if (now.month == 3) k -= 3;
            if (now.month == 5 || now.month == 7 || now.month == 10 || now.month == 12) k -= 1;
        }
        entry.Cutoff = Concat<8>(DecimalText(k / 372 + 1994),
                                 PadZeros(DecimalText(k % 372 / 31 + 1), 2),
                                 PadZeros(DecimalText(k % 31), 2));
    }
}

DeletionSpec* FindDeletionSpec(char letter) {
    for (DeletionSpec& entry : DeletionTable) {
        if (entry.Letter == 0) return nullptr;
        if (entry.Letter == letter) return &entry;
    }
    return nullptr;
}

}  // namespace kw
