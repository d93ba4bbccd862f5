#include "outfile/log_block.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "control/abort.h"
#include "control/run_state.h"
#include "control/work_file.h"
#include "frontend/exchange_file.h"
#include "helpers/helpers.h"
#include "iddb/eln_list.h"
#include "iddb/id_store.h"
#include "idforms/maus_ids.h"
#include "platform/platform.h"
#include "sidelists/group_names.h"

namespace kw {

namespace {

constexpr char kCr = '\r';
constexpr char kLf = '\n';

// Window position up to which the block has been written to the new file.
int written = 0;
// The key of the last ":#" line met in this LOG block (confirmation and
// dupe lines belong to it). It survives the moves of the window.
Str255 lastKey;
bool haveKey = false;

enum class Outcome {
    Unchanged,  // no rule rewrote the line
    Rewritten,  // the line (and maybe the next) is written; the scan goes on at next
    NeedsMore,  // a line the rule needs is not whole in the window
    Whole,      // (TakeLine) the line stands whole in the window
};

// A line of the window: positions start ... end - 1, end holds its CR.
struct WindowLine {
    int start = 0;
    int end = 0;
};

char* W() { return Window(); }

bool BlockGoesOn() { return exchange.blockLength == kWindowSize; }

void WriteRange(int from, int to) {
    WriteWindowPiece(workFiles.fresh, from, to);
}

// Writes everything before the line that starts at i + 2 (its CR LF
// included), then the replacement; the block goes on from newWritten.
void Rewrite(int i, std::string_view replacement, int newWritten) {
    WriteRange(written, i + 2);
    platform::Write(workFiles.fresh, replacement);
    written = newWritten;
}

// The CR that ends the line starting at s, inside the block; -1 if none.
int FindLineEnd(int s) {
    int limit = exchange.blockLength;
    if (s >= limit) return -1;
    const void* cr = std::memchr(W() + s, kCr, static_cast<std::size_t>(limit - s));
    if (cr == nullptr) return -1;
    return static_cast<int>(static_cast<const char*>(cr) - W());
}

// Finds the whole line at s with its CR LF inside the window. Unchanged:
// the block holds no such line (it ends before); NeedsMore: the line runs
// past the window end.
Outcome TakeLine(int s, WindowLine& line) {
    int limit = exchange.blockLength;
    if (s >= limit) return BlockGoesOn() ? Outcome::NeedsMore : Outcome::Unchanged;
    int e = FindLineEnd(s);
    if (e < 0 || e + 1 >= limit) return BlockGoesOn() ? Outcome::NeedsMore : Outcome::Unchanged;
    line.start = s;
    line.end = e;
    return Outcome::Whole;
}

// A line as the rules read it: its first 255 characters.
Str255 TextOfLine(const WindowLine& line) {
    return Str255(std::string_view(W() + line.start, static_cast<std::size_t>(line.end - line.start)));
}

std::string WithoutBrackets(std::string_view bracketed) {
    if (bracketed.size() < 2) return std::string();
    return std::string(bracketed.substr(1, bracketed.size() - 2));
}

// The gateway name of a box's group name, when the table has an entry.
bool FindGatewayName(std::string_view name, std::string& gatewayName) {
    for (const GroupNamePair& pair : GroupNameTable) {
        if (SameTextDe(pair.Second, name)) {
            gatewayName = std::string(pair.First.view());
            return true;
        }
    }
    return false;
}

[[noreturn]] void AbortUnresolved() {
    std::string message = "\nFehler 11. Bitte ";
    message += kMaintainerContact;
    message += " benachrichtigen.";
    Abort(11, message);
}

// Rule A: the group names of `:"G` lines (with /G).
Outcome ConvertGroupLine(int i, const WindowLine& at, std::string_view text, int& next) {
    if (text.size() < 4) return Outcome::Unchanged;
    const char letter = text[3];
    std::string replacement;
    std::string newName;

    switch (letter) {
        case '+': case '-': case 'A': case 'L': case 'Q': case 'U': {
            std::size_t prefix = 4;
            if (letter == 'Q') {
                if (text.size() < 5 || (text[4] != 'L' && text[4] != 'M')) return Outcome::Unchanged;
                prefix = 5;
            } else if (letter == 'U') {
                std::size_t delimiter = text.find_first_of("<>", 4);
                if (delimiter == std::string_view::npos) return Outcome::Unchanged;
                prefix = delimiter + 1;
            }
            if (text.size() < prefix + 2) return Outcome::Unchanged;  // no name
            std::string_view name = text.substr(prefix, text.size() - prefix - 1);
            if (!FindGatewayName(name, newName)) return Outcome::Unchanged;
            replacement = std::string(text.substr(0, prefix)) + newName + text.back();
            break;
        }
        case 'B': case 'C': case 'M': case 'S': case 'Z': {
            std::size_t equals = text.find('=', 4);
            if (equals == std::string_view::npos || equals == 4) return Outcome::Unchanged;
            if (!FindGatewayName(text.substr(4, equals - 4), newName)) return Outcome::Unchanged;
            replacement = std::string(text.substr(0, 4)) + newName + std::string(text.substr(equals));
            break;
        }
        case 'N': case 'F': {
            std::size_t equals = text.find('=', 4);
            if (equals == std::string_view::npos || equals == 4) return Outcome::Unchanged;
            std::string_view rest = text.substr(equals + 1);
            std::string second;
            if (rest.size() > 1) {
                second = std::string(rest.substr(0, rest.size() - 1));
                second = std::string(GroupNameBack(second).view());
            }
            if (!FindGatewayName(text.substr(4, equals - 4), newName)) return Outcome::Unchanged;
            replacement = std::string(text.substr(0, 4)) + newName + "=" + second;
            if (!rest.empty()) replacement += rest.back();
            break;
        }
        default:
            return Outcome::Unchanged;
    }
    // The replacement stands for the whole line; a rest beyond its first
    // 255 characters goes with it.
    Rewrite(i, replacement, at.end);
    next = at.end;
    return Outcome::Rewritten;
}

// Rule B: ":#P" + Maus-ID of a private mail (with /M9+).
Outcome ConvertPrivateMailLine(int i, const WindowLine& at, std::string_view text, int& next) {
    Str255 found = FindInternetId(text.substr(2));
    if (found.empty()) return Outcome::Unchanged;
    Rewrite(i, ":#" + WithoutBrackets(found) + "\r\n", at.end + 2);
    next = at.end;
    return Outcome::Rewritten;
}

int KeySlot() { return haveKey ? FindEln(lastKey) : 0; }

// Rule C: ":=" + Maus-ID, the box's confirmation (with /M9+ and /E+).
Outcome ConvertConfirmationLine(int i, const WindowLine& at, std::string_view text, int& next) {
    Str255 mausId = text.substr(2);
    if (IsNewMaus()) {
        WindowLine following;
        Outcome taken = TakeLine(at.end + 2, following);
        if (taken != Outcome::Whole) return taken;
        Str255 line = TextOfLine(following);
        Str255 internetId = line.view().substr(std::min<std::size_t>(3, line.size()));
        int slot = KeySlot();
        if (slot != 0) ReleaseEln(slot);
        AddPair(mausId, internetId);
        Rewrite(i, ":=" + internetId.str(), following.end);
        next = following.end;
        return Outcome::Rewritten;
    }
    int slot = KeySlot();
    if (slot != 0) {
        Str255 internetId = mausId;
        MausIdToInternetId(internetId, ElnTable[static_cast<std::size_t>(slot)].Id);
        ReleaseEln(slot);
        AddPair(mausId, internetId);
        Rewrite(i, ":=" + internetId.str() + "\r\n", at.end + 2);
        next = at.end;
        return Outcome::Rewritten;
    }
    Str255 found = FindInternetId(mausId);
    if (found.empty()) AbortUnresolved();
    // A known duplicate: the box's own ":?=" line for it is dropped.
    std::string internetId = WithoutBrackets(found);
    WindowLine following;
    Outcome taken = TakeLine(at.end + 2, following);
    if (taken == Outcome::NeedsMore) return taken;
    int covered = at.end + 2;
    next = at.end;
    if (taken == Outcome::Whole) {
        std::string_view line(W() + following.start, static_cast<std::size_t>(following.end - following.start));
        if (line == ":?=" + internetId) {
            covered = following.end + 2;
            next = following.end;
        }
    }
    Rewrite(i, ":=" + internetId + "\r\n", covered);
    return Outcome::Rewritten;
}

// Rule D: ":?Dupe zu #" + Maus-ID (with /M9+ and /E+).
Outcome ConvertDupeLine(int i, const WindowLine& at, std::string_view text, int& next) {
    std::string_view mausId = text.size() > 11 ? text.substr(11, 10) : std::string_view();
    std::size_t blank = mausId.find(' ');
    if (blank != std::string_view::npos) mausId = mausId.substr(0, blank);
    std::string rest(text.substr(std::min(text.size(), 11 + mausId.size())));
    if (IsNewMaus()) {
        WindowLine following;
        Outcome taken = TakeLine(at.end + 2, following);
        if (taken != Outcome::Whole) return taken;
        Str255 line = TextOfLine(following);
        std::string internetId(line.view().substr(std::min<std::size_t>(3, line.size())));
        int slot = KeySlot();
        if (slot != 0) ReleaseEln(slot);
        AddPair(mausId, internetId);
        Rewrite(i, ":?Dupe zu #" + internetId + rest + "\r\n:?=" + internetId, following.end);
        next = following.end;
        return Outcome::Rewritten;
    }
    std::string internetId;
    int slot = KeySlot();
    if (slot != 0) {
        Str255 built = mausId;
        MausIdToInternetId(built, ElnTable[static_cast<std::size_t>(slot)].Id);
        ReleaseEln(slot);
        AddPair(mausId, built);
        internetId = built.str();
    } else {
        Str255 found = FindInternetId(mausId);
        if (found.empty()) AbortUnresolved();
        internetId = WithoutBrackets(found);
    }
    Rewrite(i, ":?Dupe zu #" + internetId + rest, at.end);
    next = at.end;
    return Outcome::Rewritten;
}

// Tests the line that starts at i + 2 by the rules A to D in order.
Outcome TestLine(int i, int& next) {
    WindowLine at;
    Outcome taken = TakeLine(i + 2, at);
    if (taken != Outcome::Whole) return taken;
    Str255 line = TextOfLine(at);
    std::string_view text = line.view();

    Outcome result = Outcome::Unchanged;
    if (StartsWith(text, ":\"G") && options.convertGroups && !GroupNameTable.empty())
        result = ConvertGroupLine(i, at, text, next);
    if (result == Outcome::Unchanged && options.maus9 && StartsWith(text, ":#P"))
        result = ConvertPrivateMailLine(i, at, text, next);
    if (result == Outcome::Unchanged && options.maus9 && options.externalMausIds) {
        if (StartsWith(text, ":="))
            result = ConvertConfirmationLine(i, at, text, next);
        else if (StartsWith(text, ":?Dupe zu "))
            result = ConvertDupeLine(i, at, text, next);
    }
    if (result != Outcome::NeedsMore && StartsWith(text, ":#")) {
        lastKey = text.substr(2);
        haveKey = true;
    }
    return result;
}

// Scans the window from its start (steps 1 and 2), moving it forward
// whenever a line that may be rewritten runs past its end.
void ScanWindow() {
    const char* w = W();
    int i = 0;
    while (i < exchange.blockLength) {
        int length = exchange.blockLength;
        if (w[i] != kCr) {
            ++i;
            continue;
        }
        bool moveWindow = false;
        if (i + 1 >= kWindowSize) {
            // The LF and the line behind it lie beyond the window.
            moveWindow = BlockGoesOn();
            if (!moveWindow) break;
        } else if (w[i + 1] != kLf) {
            ++i;
            continue;
        } else if (i + 2 >= length) {
            // The next line starts at or beyond the window end.
            moveWindow = BlockGoesOn() && i + 2 >= kWindowSize;
            if (!moveWindow) break;
        } else if (w[i + 2] == ':') {
            int next = i;
            Outcome outcome = TestLine(i, next);
            if (outcome == Outcome::NeedsMore) {
                moveWindow = true;
            } else if (outcome == Outcome::Rewritten) {
                i = next;
                continue;
            }
        }
        if (moveWindow && i > 0) {
            RefillLogWindow(i);
            i = 0;
            continue;
        }
        // A line longer than a whole window passes as it is.
        ++i;
    }
}

}  // namespace

bool IsNewMaus() {
    return run.boxProgram == BoxProgram::Maus && run.boxVersion.view() >= std::string_view("7.94a");
}

void RefillLogWindow(int p) {
    char* w = W();
    // A replacement may already stand for the line end at p (and beyond).
    int covered = written > p ? written - p : 0;
    WriteRange(written, p);
    char before = w[p - 2];
    char last = w[p - 1];
    w[-2] = before;
    w[-1] = last;
    std::int64_t offset = exchange.windowOffset + p;
    std::int32_t got = ReadWindowAt(workFiles.backup, offset);
    exchange.blockLength = NextBlockStartInWindow(0, got);
    exchange.blockStart = offset + exchange.blockLength;
    SetAtEndByEndTest();
    written = covered;
}

void ConvertLogBlock() {
    lastKey.Clear();
    haveKey = false;
    for (;;) {
        written = 0;
        ScanWindow();
        WriteRange(written, exchange.blockLength);
        if (!BlockGoesOn()) break;
        // The block goes on beyond the window.
        ReadNextWindowPiece(workFiles.backup);
        SetAtEndByEndTest();
    }
}

}  // namespace kw
