/*
 * Builds the summary lines that close a run's LOG block and writes each one through WriteWorkLine.
 * It reads the ID store's pair counts, the Outfile counters, the run's "re:" filter count and the
 * option switches. ElapsedTimeLine turns the start minute and second kept in outfileCounters,
 * together with the clock's current minute and second, into the time line. Hours are not counted,
 * so that line always shows less than one hour. WriteWorkReport reads the clock before it writes
 * any line and then fixes the order of the lines.
 */
#include "outfile/work_report.h"

#include "control/main_sequence.h"
#include "control/run_state.h"
#include "helpers/helpers.h"
#include "iddb/id_store.h"
#include "outfile/outfile_driver.h"
#include "platform/platform.h"

namespace kw {

namespace {

// Chooses the wording by the number of new pairs (none, one or more) and then appends the store's
// total. With 2 new pairs in a store of 59 it gives ":! 2 neue IDs gefunden. Insgesamt sind 59 IDs
// bekannt."
Str255 NewPairsLine() {
    Str255 line;
    std::int32_t n = idStore.NewPairs;
    if (n == 0) {
        line = ":! Keine neuen IDs";
    } else if (n == 1) {
        line = ":! 1 neue ID";
    } else {
        line = Concat(":! ", DecimalText(n), " neue IDs");
    }
    line += " gefunden. Insgesamt sind ";
    line += DecimalText(idStore.Count);
    line += " IDs bekannt.";
    return line;
}

// Uses the same three cases as NewPairsLine, based on the number of chains created in this run.
Str255 ChainsLine() {
    std::int32_t n = outfileCounters.chainsCreated;
    if (n == 0) return ":! Keine Verkettungen erstellt.";
    if (n == 1) return ":! 1 Verkettung erstellt.";
    return Concat(":! ", DecimalText(n), " Verkettungen erstellt.");
}

}  // namespace

Str255 ElapsedTimeLine(int startMinute, int startSecond, int endMinute, int endSecond) {
    // An end minute below the start minute means the hour rolled over. Example: 59:50 to 0:05
    // becomes 59:50 to 60:05, which is 15 seconds.
    if (endMinute < startMinute) endMinute += 60;
    int elapsed = (endMinute * 60 + endSecond) - (startMinute * 60 + startSecond);
    // Same minute of the next hour, a few seconds earlier: still less than
    // an hour has passed.
    if (elapsed < 0) elapsed += 3600;
    // Example: 10:00 to 12:05 is 125 seconds, which gives 2 minutes and 5 seconds, written as
    // "2:05" with the seconds padded to two digits.
    int minutes = elapsed / 60;
    int seconds = elapsed % 60;
    if (minutes == 0) {
        if (seconds == 0) return ":! Und das alles in Nullkommanix.";
        if (seconds == 1) return ":! Und das alles in nur 1 Sekunde.";
        return Concat(":! Und das alles in ", DecimalText(seconds), " Sekunden.");
    }
    return Concat(":! Und das alles in ", DecimalText(minutes), ":", PadZeros(DecimalText(seconds), 2),
                  " Minuten.");
}

void WriteWorkReport() {
    // The clock is read once, before any line is written, so the time line measures the run up to
    // the start of the report.
    platform::DateTime now = platform::Now();
    Str255 timeLine = ElapsedTimeLine(outfileCounters.startMinute, outfileCounters.startSecond,
                                      now.minute, now.second);
    if (options.reportLeadLine) WriteWorkLine(":");
    WriteWorkLine(":!");
    WriteWorkLine(Concat(":! KETTWERK ", kVersionText));
    WriteWorkLine(NewPairsLine());
    // Under options.maus9, neither the chain line nor the not-created line is written, whatever
    // reportUnchained says.
    if (!options.maus9) WriteWorkLine(ChainsLine());
    if (options.reportUnchained && !options.maus9)
        WriteWorkLine(Concat(":! ", DecimalText(outfileCounters.chainsNotCreated),
                             " Verkettungen nicht erstellt."));
    if (options.filterRe) {
        if (run.reFiltered == 0) {
            WriteWorkLine(":! Keine \"re:\" gefiltert.");
        } else {
            WriteWorkLine(Concat(":! ", DecimalText(run.reFiltered), " \"re:\" gefiltert."));
        }
    }
    WriteWorkLine(timeLine);
    WriteWorkLine(":!");
    WriteWorkLine(Concat(":! freier Speicher: ", DecimalText(platform::LargestFreeBlock()), " (",
                         DecimalText(platform::TotalFreeMemory()), ")"));
    // The warning block comes after the memory line, and each entry of kWarningLines gets the ":!
    // " prefix.
    if (run.unknownInformation) {
        WriteWorkLine(":!");
        for (const char* line : kWarningLines) WriteWorkLine(Concat(":! ", std::string_view(line)));
    }
    WriteWorkLine(":!");
    // The closing greeting comes after the final ":!" line and is followed by its own ":!".
    if (options.niceDay) {
        WriteWorkLine(":! Have a nice day! :-)");
        WriteWorkLine(":!");
    }
}

}  // namespace kw
