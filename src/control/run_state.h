// The run state: the argument list, the switch values and the run values
// that several parts of the program share. One instance each, for the
// whole run.
#pragma once

#include <array>
#include <cstdint>

#include "helpers/text.h"

namespace kw {

constexpr std::string_view kVersionText = "V1.68 OS/2";
// The maintainer's contact, named in the closing warning, the work report
// and the message of exit code 11.
constexpr std::string_view kMaintainerContact = "die Kettwerk-Betreuer (kettwerk@localhost)";

enum class Direction { Undecided, Outfile, Infile };
enum class BoxProgram { Unknown, Maus, Quark };

constexpr int kMaxArguments = 20;

struct ArgumentList {
    int count = 0;
    // Entry 0 exists and is always empty; entries 1 to count are used.
    std::array<Text<127>, kMaxArguments + 1> entries{};
};

struct RunOptions {
    bool keepBackups = true;
    bool wipeDeleted = false;
    bool partsPerGroup = true;
    bool writeReport = true;
    bool waitOnError = true;
    bool maus9 = false;
    bool externalMausIds = false;
    std::int32_t diskMarginKb = 5;
    bool convertGroups = false;
    Str255 groupFileName;
    bool deletePms = false;
    Str255 pmDeletionFileName;
    Str255 pmDeletionDir;
    std::int32_t pairLimit = 0;
    bool showParameters = false;
    bool upperCaseIds = false;
    bool upperCaseAfterAt = false;
    char forcedDirection = 'N';
    bool joinLongMessages = false;
    bool filterHead = false;
    bool filterRe = false;
    bool cleanFidoIds = true;
    bool lenientBlocks = false;
    bool showArguments = false;
    bool infoHeaders = false;
    bool skipClosingWarning = false;
    bool memoryReports = false;
    bool reportUnchained = false;
    bool infileCleanup = false;
    bool reportLeadLine = false;
    bool niceDay = false;
};

// Run values shared by several parts.
struct RunValues {
    Direction direction = Direction::Undecided;
    Text<8> runDate;
    Text<4> runTime = "<?\?>";  // "<??>"
    BoxProgram boxProgram = BoxProgram::Unknown;
    Text<5> boxVersion = "0.00a";
    Text<5> secondVersion = "0.00a";
    std::int32_t reFiltered = 0;             // ReFiltered
    bool unknownInformation = false;
    bool databaseFlagsChanged = false;
    Text<127> elnFileName;
};

extern ArgumentList arguments;
extern RunOptions options;
extern RunValues run;

// Puts every value above back to its start value (tests, and the start of
// a run).
void ResetRunState();

}  // namespace kw
