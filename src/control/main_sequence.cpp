/*
 * Runs one invocation of the program and turns every way it can end into an exit code. RunKettwerk
 * calls Sequence inside a try block. Abort's RunStop, bad_alloc, out_of_range and any other
 * std::exception each map to a code and a location, and a nonzero code goes to RunExitReport.
 * Sequence resets the shared run state, prints the banner, builds and parses the arguments,
 * reserves the file window and then takes either the truncation run or the conversion run.
 * Conversion decides the direction from the work file name before opening it, loads the ID pairs
 * and optional side lists, converts, and writes the IDs file back only when something changed.
 */
#include "control/main_sequence.h"

#include <cerrno>
#include <exception>
#include <new>
#include <source_location>
#include <stdexcept>

#include "control/abort.h"
#include "control/exit_report.h"
#include "control/options.h"
#include "control/run_state.h"
#include "control/work_file.h"
#include "frontend/exchange_file.h"
#include "frontend/message_record.h"
#include "helpers/helpers.h"
#include "iddb/eln_list.h"
#include "iddb/id_file.h"
#include "iddb/id_store.h"
#include "iddb/memory_pressure.h"
#include "infile/infile_driver.h"
#include "outfile/outfile_driver.h"
#include "platform/platform.h"
#include "sidelists/deletion_specs.h"
#include "sidelists/group_names.h"

namespace kw {

const char* const kBannerTitle = "KETTWERK - Kommentarketten f\x81r MAUS-Frontends ";
const char* const kBannerSecond = "Maus-IDs und Internet-IDs im Austausch, Fassung f\x81r Linux";

namespace {
constexpr const char* kWarningThird =
    "stehen. Sie sollten sich an die Kettwerk-Betreuer (kettwerk@localhost) wenden.";
// Checked at compile time: the third warning line stays within 80 characters and contains
// kMaintainerContact, so editing either text breaks the build rather than the console layout.
static_assert(std::string_view(kWarningThird).size() <= 80);
static_assert(std::string_view(kWarningThird).find(kMaintainerContact) != std::string_view::npos);
}  // namespace

// Printed in this order by ClosingWarning; the third entry is the line checked by the assertions
// above.
const char* const kWarningLines[3] = {
    "ACHTUNG: Im Outfile kamen unbekannte Informationen vor, die zwar nicht",
    "bearbeitet wurden, aber trotzdem dem Frontend oder der MAUS zur Verf\x81gung",
    kWarningThird,
};

namespace {

// Byte counts asked of platform::CanObtain before AllocateFileWindow and AllocateHeaderBuffer; a
// refusal stops the run with code 6 before the allocation is attempted.
constexpr std::size_t kFileWindowNeed = 9216;
constexpr std::size_t kHeaderBufferNeed = 4653;
constexpr int kSecondsPerDay = 86400;

// Seconds since midnight, e.g. 23:59:58 gives 86398; PauseSeconds compares these counts.
int SecondsOfDay(const platform::DateTime& t) { return t.hour * 3600 + t.minute * 60 + t.second; }

void Banner() {
    platform::ConsoleLine("");
    platform::ConsoleLine(Concat(kBannerTitle, kVersionText));
    platform::ConsoleLine(kBannerSecond);
    platform::ConsoleLine("");
}

bool AsksForUsage(const std::vector<std::string>& parameters) {
    // The size test comes first, so parameters[0] is read only when at least two parameters exist;
    // a single parameter, or "/?" or "?" in first place, leads to the usage text.
    return parameters.size() < 2 || parameters[0] == "/?" || parameters[0] == "?";
}

void ClosingWarning() {
    platform::ConsoleLine("");
    for (const char* line : kWarningLines) platform::ConsoleLine(line);
    // Flushed before the pause so the warning is on screen during the five seconds.
    platform::ConsoleFlush();
    PauseSeconds(5);
    platform::ConsoleLine("");
    platform::ConsoleLine("");
}

void TruncationRun() {
    ApplyPairLimitArgument();
    // Shows MaxPairs as it stands after ApplyPairLimitArgument; the IDs file is then loaded and
    // written back under the same name with the false flag.
    platform::ConsoleLine(Concat("Versuche auf ", DecimalText(MaxPairs), " ID-Paare zu k\x81rzen."));
    LoadIds(arguments.entries[1]);
    SaveIds(arguments.entries[1], false);
}

void ConversionRun() {
    if (!platform::CanObtain(kHeaderBufferNeed))
        Abort(6, "Es steht Kettwerk nicht gen\x81gend Speicher zur Verf\x81gung; Teil 2.");
    AllocateHeaderBuffer();
    const Text<127> idsFile = arguments.entries[1];
    const Text<127> workFile = arguments.entries[2];
    // The direction must be known before OpenWorkFile, because the open failure names Outfile or
    // Infile; with neither a usable name nor /T the run stops here with code 3 and no work file is
    // opened.
    DecideDirection(workFile);
    if (!OpenWorkFile(workFile))
        Abort(1, Concat("\nFehler beim \x99" "ffnen des ",
                        run.direction == Direction::Outfile ? "Outfiles." : "Infiles."));
    LoadIds(idsFile);
    if (options.externalMausIds) {
        // The ELN name is kept in run so that SaveEln at the end writes the same file that LoadEln
        // read.
        run.elnFileName = ElnFileName(idsFile);
        LoadEln(run.elnFileName);
    }
    if (options.memoryReports) MemoryReport("loadids");
    if (options.convertGroups) LoadGroupNames(options.groupFileName);
    if (run.direction == Direction::Outfile) {
        // Deletion specs are read only on the Outfile side; the IDs file is rewritten there only
        // when new pairs were added, and on the Infile side only when database flags changed, with
        // the true flag.
        if (options.deletePms) LoadDeletionSpecs(options.pmDeletionFileName);
        ConvertOutfile();
        if (idStore.NewPairs > 0) SaveIds(idsFile, false);
    } else {
        ConvertInfile();
        if (run.databaseFlagsChanged) SaveIds(idsFile, true);
    }
    if (options.memoryReports) MemoryReport("converti|o");
    if (options.externalMausIds) SaveEln(run.elnFileName);
    // Needs unknown information reported by the conversion and no /XQ.
    if (run.unknownInformation && !options.skipClosingWarning) ClosingWarning();
}

// Everything up to the normal end; every other end is a throw.
int Sequence(const std::vector<std::string>& parameters) {
    // Clears state left by an earlier run in the same process, as happens when the tests call
    // RunKettwerk repeatedly.
    ResetRunState();
    Reset();
    message.id.Clear();
    message.mid.Clear();
    Banner();
    if (AsksForUsage(parameters)) {
        PrintUsage();
        return 0;
    }
    BuildArgumentList(parameters);
    ParseSwitches();
    // Copied right after parsing, so an /I value is already in MaxPairs even when the run stops
    // later, e.g. with code 3.
    MaxPairs = options.pairLimit;
    if (!platform::CanObtain(kFileWindowNeed))
        Abort(6, "Es steht Kettwerk nicht gen\x81gend Speicher zur Verf\x81gung.");
    AllocateFileWindow();
    // Any other second argument, compared by SameTextDe against this word, is treated as a work
    // file to convert.
    if (SameTextDe(arguments.entries[2], "K\x9ARZEN"))
        TruncationRun();
    else
        ConversionRun();
    // Reached only on the normal path; a throw skips the release.
    ReleaseFileWindow();
    return 0;
}

}  // namespace

void DecideDirection(std::string_view workFile) {
    // Works on an upper-cased copy and compares only the name part from SplitFileName, so folder
    // and extension do not decide: "box/infile.txt" gives INFILE, while "OUTFILE1.TXT" matches
    // neither and falls through to /T. A matching name wins over /T.
    Text<127> upper = workFile;
    UpperCaseDe(upper);
    std::string_view name = SplitFileName(upper).name;
    if (name == "OUTFILE")
        run.direction = Direction::Outfile;
    else if (name == "INFILE")
        run.direction = Direction::Infile;
    else if (options.forcedDirection == 'O')
        run.direction = Direction::Outfile;
    else if (options.forcedDirection == 'I')
        run.direction = Direction::Infile;
    else
        Abort(3, "Weder INFILE noch OUTFILE soll bearbeitet werden?!? Bitte 2. Parameter korrekt\n"
                 "angeben.");
}

void MemoryReport(std::string_view label) {
    platform::ConsoleLine(Concat("Speicher nach ", label, ": ",
                                 DecimalText(platform::LargestFreeBlock()), " ",
                                 DecimalText(platform::TotalFreeMemory())));
}

void PauseSeconds(int n) {
    // Busy-waits in 50 ms steps and returns once the count exceeds start + n, so n = 5 from
    // 12:00:00 returns at 12:00:06. Over midnight, start 86398 becomes -2 when the count drops to
    // 0, and the wait ends at 00:00:04.
    int start = SecondsOfDay(platform::Now());
    for (;;) {
        int now = SecondsOfDay(platform::Now());
        // Past midnight the count starts again at 0.
        if (now < start) start -= kSecondsPerDay;
        if (now > start + n) return;
        platform::SleepMilliseconds(50);
    }
}

int RunKettwerk(const std::vector<std::string>& parameters) {
    // Both are set up before Sequence runs, so they are in place for any stop it throws.
    ArmExitReport();
    InstallHeapFailureHandler();
    int code = 0;
    int location = 0;
    try {
        code = Sequence(parameters);
    } catch (const RunStop& stop) {
        code = stop.code;
        location = stop.location;
    } catch (const std::bad_alloc&) {
        // bad_alloc becomes ENOMEM and out_of_range kIndexOutOfRange; other exceptions take errno,
        // or EIO when errno is 0. These three record the location of this function, not of the
        // throw.
        code = ENOMEM;
        location = LocationNumber(std::source_location::current());
    } catch (const std::out_of_range&) {
        code = kIndexOutOfRange;
        location = LocationNumber(std::source_location::current());
    } catch (const std::exception&) {
        code = errno != 0 ? errno : EIO;
        location = LocationNumber(std::source_location::current());
    }
    // Flushed before the report so the run's console output comes first, and again afterwards so
    // the report's own lines are out before returning.
    platform::ConsoleFlush();
    // Code 0, the usage path included, writes no report.
    if (code != 0) {
        try {
            RunExitReport(code, location);
        } catch (...) {
            // The log could not be written; the console part stands and the
            // run keeps the code it stopped with.
        }
    }
    platform::ConsoleFlush();
    return code;
}

}  // namespace kw
