/*
 * Reports a run that ends with a non-zero code, once per arming. ArmExitReport sets a flag that
 * RunExitReport checks and clears before anything else. The report prints the code line and a
 * pointer into the documentation, chosen by whether a location is set. It then prints four lines
 * of restore advice built from the third argument entry and may wait for RETURN. Last it appends
 * the version, the arguments, the code and the current message's names to KETTWERK.ERR.
 */
#include "control/exit_report.h"

#include <array>
#include <string>
#include <string_view>

#include "control/run_state.h"
#include "control/work_file.h"
#include "frontend/message_record.h"
#include "helpers/helpers.h"
#include "platform/platform.h"

namespace kw {
namespace {

bool armed = false;

// The four lines that tell how to get the old work file back.
std::array<Str255, 4> RestoreAdvice() {
    // Entry 2 is the work file; when the arguments are empty, the advice shows an empty name and
    // the backup name ".BAK".
    std::string_view workFile = arguments.entries[2].view();
    return {
        Concat("!  Die Datei ", workFile, " wurde umbenannt und"),
        Concat("!  hei\xE1t jetzt ", BackupNameOf(workFile)),
        Str255("!  Vor einem Neustart von Kettwerk mu\xE1 sie wieder zu "),
        Concat("!  ", workFile, " umbenannt werden."),
    };
}

Str255 CodeLine(int code, int location) {
    // Location 0 marks an Abort; any other value is an internal failure and is printed as its
    // address.
    if (location == 0) return Concat("Errorlevel: ", DecimalText(code));
    return Concat("Laufzeitfehler: ", DecimalText(code), " bei Adresse: ", DecimalText(location));
}

void WriteLine(platform::File& file, std::string_view text) {
    std::string line(text);
    // Log lines end in CR LF, whatever the console uses.
    line += "\r\n";
    platform::Write(file, line);
}

void AppendErrorLog(int code, int location, const std::array<Str255, 4>& advice) {
    platform::File log = platform::OpenForAppend("KETTWERK.ERR");
    WriteLine(log, kVersionText);
    WriteLine(log, Concat(arguments.entries[2], " vom ", run.runDate, " um ", run.runTime));
    // Runs from entry 0 to count inclusive, so count + 1 lines are written; with no arguments,
    // entry 0 alone gives one empty line.
    for (int k = 0; k <= arguments.count; ++k)
        WriteLine(log, arguments.entries[static_cast<std::size_t>(k)]);
    WriteLine(log, CodeLine(code, location));
    // Each message name gets a line only when it is set.
    if (!message.id.empty()) WriteLine(log, Concat("Kritische Mitteilung ist: ", message.id));
    if (!message.mid.empty()) WriteLine(log, Concat("Fremdnetz-ID: ", message.mid));
    WriteLine(log, "");
    for (const Str255& line : advice) WriteLine(log, line);
    WriteLine(log, "--------------------");
    platform::Close(log);
}

}  // namespace

void ArmExitReport() { armed = true; }

void RunExitReport(int code, int location) {
    // Code 0 leaves the report armed, so a later non-zero exit in the same run still reports.
    if (!armed || code == 0) return;
    armed = false;

    platform::ConsoleLine("");
    platform::ConsoleLine("Fehler bei KETTWERK!");
    platform::ConsoleLine(Concat(CodeLine(code, location), " (Bitte aufschreiben!)"));
    platform::ConsoleLine("Hilfe finden Sie in der Datei KETTWERK.DOC:");
    // Chapter 4 is for aborts with location 0, chapter 5 for internal failures.
    if (location == 0)
        platform::ConsoleLine("Lesen Sie Kapitel 4: \"\x9A" "bergebene Errorlevel\".");
    else
        platform::ConsoleLine("Lesen Sie Kapitel 5: \"Vorgehen bei Problemen\".");

    // The advice is built once, so the console and the log get the same four lines.
    std::array<Str255, 4> advice = RestoreAdvice();
    platform::ConsoleLine("");
    for (const Str255& line : advice) platform::ConsoleLine(line);

    if (options.waitOnError) {
        platform::ConsoleLine("");
        platform::ConsoleLine("Bitte dr\x81" "cken Sie [RETURN] bzw. [Eingabe], um fortzufahren.");
        platform::ConsoleReadLine();
    }
    // The console is flushed before the log is written, so the screen text is complete even if
    // appending to KETTWERK.ERR fails.
    platform::ConsoleFlush();
    AppendErrorLog(code, location, advice);
}

}  // namespace kw
