/*
 * Collects the run's arguments and turns the switches among them into the global options.
 * BuildArgumentList fills arguments from index 1: first the command-line parameters converted with
 * ArgumentToCp850, then the blank-separated words of the KETTWERK (or KETTWRK) environment
 * variable, dropping anything past kMaxArguments. ParseSwitches resets the run values and hands
 * entries 3 onward, one leading slash removed, to ParseSwitch, so a later entry overrides an
 * earlier one and environment words override the command line. Several switches take effect only
 * when /M9+ came earlier, and the V expert letter only when it did not.
 */
#include "control/options.h"

#include <string>
#include <string_view>

#include "control/abort.h"
#include "control/run_state.h"
#include "helpers/helpers.h"
#include "platform/platform.h"

namespace kw {
namespace {

void Line(std::string_view text) { platform::ConsoleLine(text); }

// Appends one more argument; entries past the last one are ignored.
void AddArgument(std::string_view text) {
    // The count is raised before the store, so the first argument lands at index 1 and entry 0
    // stays empty; once the count reaches kMaxArguments further arguments are dropped, and the
    // test with 25 parameters keeps 20.
    if (arguments.count >= kMaxArguments) return;
    ++arguments.count;
    arguments.entries[static_cast<std::size_t>(arguments.count)] = text;
}

// The words of KETTWERK, or of KETTWRK when KETTWERK is missing or empty,
// with one blank appended, as one text of at most 255 characters.
Str255 EnvironmentWords() {
    std::string raw = platform::Environment("KETTWERK").value_or(std::string());
    // KETTWRK is read only when KETTWERK is unset or empty; a KETTWERK of blanks alone is not
    // empty, so it wins and contributes no words.
    if (raw.empty()) raw = platform::Environment("KETTWRK").value_or(std::string());
    Str255 value;
    value.Assign(raw);
    value += ' ';
    return value;
}

bool Is(std::string_view rest, std::string_view upper, std::string_view lower) {
    // Exact match against the two given spellings; a mixed-case "Uc+" matches neither.
    return rest == upper || rest == lower;
}

void SetMargin(std::string_view rest) {
    // Reads the text after the letter up to an optional comma; an unreadable value or one below 5
    // gives 5, e.g. "S20,x" gives 20 while "S3" and "S-20" give 5.
    std::string_view n = rest.substr(1);
    std::size_t comma = n.find(',');
    if (comma != std::string_view::npos) n = n.substr(0, comma);
    WholeNumber margin = ReadWholeNumber(n);
    options.diskMarginKb = (margin.ok && margin.value >= 5) ? margin.value : 5;
}

void RequireFile(std::string_view name, int abortCode) {
    // An empty name fails too, e.g. "/G" alone stops with code 5 naming an empty file.
    if (!FileExists(name))
        Abort(abortCode, Concat("Die Datei ", name, " existiert nicht."));
}

void SetFilters(std::string_view rest) {
    // Each letter after the F is checked on its own and unknown letters are skipped; F turns
    // cleanFidoIds off only when /M9+ was already parsed.
    for (std::size_t i = 1; i < rest.size(); ++i) {
        switch (UpperAscii(rest[i])) {
            case 'H': options.filterHead = true; break;
            case 'R': options.filterRe = true; break;
            case 'F':
                if (options.maus9) options.cleanFidoIds = false;
                break;
            default: break;
        }
    }
}

void SetExpertLetters(std::string_view rest) {
    // Each letter after the X is checked on its own; V is honoured only while /M9+ has not been
    // seen, so "/XV /M9+" reports unchained and "/M9+ /XV" does not.
    for (std::size_t i = 1; i < rest.size(); ++i) {
        switch (UpperAscii(rest[i])) {
            case 'C': options.lenientBlocks = true; break;
            case 'D':
                options.showArguments = true;
                options.showParameters = true;
                break;
            case 'I': options.infoHeaders = true; break;
            case 'P': options.partsPerGroup = false; break;
            case 'Q': options.skipClosingWarning = true; break;
            case 'S': options.memoryReports = true; break;
            case 'V':
                if (!options.maus9) options.reportUnchained = true;
                break;
            case 'W': options.infileCleanup = true; break;
            case ':': options.reportLeadLine = true; break;
            default: break;
        }
    }
}

// One switch (without its leading "/"); an entry matches at most one.
void ParseSwitch(std::string_view rest) {
    if (rest.empty()) return;
    // The exact switches are tested before the single-letter ones; when an exact switch's /M9+
    // condition fails the chain goes on, and since E, U and V have no letter branch the entry is
    // ignored.
    char letter = UpperAscii(rest[0]);
    if (Is(rest, "B-", "b-")) {
        options.keepBackups = false;
    } else if (Is(rest, "B=", "b=")) {
        options.keepBackups = false;
        options.wipeDeleted = true;
    } else if (Is(rest, "D-", "d-")) {
        options.partsPerGroup = false;
    } else if (Is(rest, "R-", "r-")) {
        options.writeReport = false;
    } else if (Is(rest, "W-", "w-")) {
        options.waitOnError = false;
    } else if (Is(rest, "M9+", "m9+")) {
        options.maus9 = true;
    } else if (Is(rest, "E+", "e+") && options.maus9) {
        options.externalMausIds = true;
    } else if (letter == 'S') {
        // Any entry starting with S, even S alone, lands here.
        SetMargin(rest);
    } else if (letter == 'G') {
        // The name is everything after the G; it must exist, else the run stops with code 5.
        std::string_view name = rest.substr(1);
        RequireFile(name, 5);
        options.groupFileName = name;
        options.convertGroups = true;
    } else if (letter == 'L') {
        std::string_view name = rest.substr(1);
        RequireFile(name, 18);
        options.pmDeletionFileName = name;
        options.deletePms = true;
        // The folder part keeps its trailing separator, e.g. "/tmp/x/LOESCH.TXT" gives "/tmp/x/",
        // and a bare name gives an empty folder.
        options.pmDeletionDir = SplitFileName(name).folder;
    } else if (letter == 'I') {
        // The whole value counts: a six-digit limit keeps all its digits.
        WholeNumber limit = ReadWholeNumber(rest.substr(1));
        // Unreadable text such as "I12x" gives 0; negative values such as -5 are kept.
        options.pairLimit = limit.ok ? limit.value : 0;
    } else if (Is(rest, "P+", "p+")) {
        options.showParameters = true;
    } else if (Is(rest, "U+", "u+") && options.maus9) {
        options.upperCaseIds = true;
    } else if (Is(rest, "UC+", "uc+") && options.maus9) {
        options.upperCaseIds = true;
        options.upperCaseAfterAt = true;
    } else if (letter == 'T') {
        // Only the second character counts, so "tin" forces Infile; "T" alone or any other letter
        // resets to 'N'.
        char d = rest.size() >= 2 ? UpperAscii(rest[1]) : 'N';
        options.forcedDirection = (d == 'I' || d == 'O') ? d : 'N';
    } else if (Is(rest, "V+", "v+") && options.maus9) {
        options.joinLongMessages = true;
    } else if (letter == 'F' && rest.size() >= 2) {
        SetFilters(rest);
    } else if (letter == 'X' && rest.size() >= 2) {
        SetExpertLetters(rest);
    }
}

// The run values that belong to option parsing.
void StartRunValues() {
    platform::DateTime now = platform::Now();
    // Eight digits, year then month and day padded with zeros, e.g. month 3 becomes "03".
    run.runDate = Concat<8>(DecimalText(now.year), PadZeros(DecimalText(now.month), 2),
                            PadZeros(DecimalText(now.day), 2));
    run.runTime = "<?\?>";
    // Each parse starts with direction and box program unknown and the unknown-information flag
    // clear, whatever an earlier run left.
    run.direction = Direction::Undecided;
    run.boxProgram = BoxProgram::Unknown;
    run.boxVersion = "0.00a";
    run.secondVersion = "0.00a";
    run.reFiltered = 0;
    run.unknownInformation = false;
}

void YesNo(std::string_view label, bool value) {
    Line(Concat(label, ": ", value ? "Ja" : "Nein"));
}

}  // namespace

void PrintUsage() {
    // Twenty console lines, the empty separator included.
    static const char* const kUsage[] = {
        "1. Parameter: Datei mit den ID-Paaren (z.B. C:\\FRONTEND\\KETTWERK.IDS)",
        "2. Parameter: umzuwandelndes In- bzw. Outfile (z.B. C:\\FRONTEND\\OUTFILE.TXT)",
        "Danach: /B-    Keine Backup-Dateien (*.BAK) anlegen; Default: /B+ (anlegen)",
        "        /E+    (nur nach /M9+): externe MausNet-IDs verwenden; Default: /E-",
        "        /G     Gruppennamen umwandeln (Pfad und Name der Datei mit den Namen)",
        "               Default: nicht angegeben, keine Gruppennamenumwandlung!",
        "        /I     Maximale Anzahl von ID-Paaren im KETTWERK.IDS; Default: nicht",
        "               angegeben, keine K\x81rzung!",
        "        /L     PMs in der MAUS l\x94schen (Pfad und Datei mit den Spezifikationen)",
        "               Default: nicht angegeben, keine PM-L\x94schungen.",
        "        /M9+   MAUS 9 Emulation an; Default: /M9- (ausgeschaltet)",
        "        /P+    \x9A" "bergebene Parameter ausgeben; Default: /P- (nicht ausgeben)",
        "        /R-    Arbeitsreport nicht schreiben; Default: /R+ (Report schreiben)",
        "        /Sx    Sicherheitsmarge Festplatte in KB; Def.: /S5",
        "        /U+    (nur nach /M9+): IDs immer gro\xE1geschrieben; Default: /U-",
        "        /UC+   (nur nach /M9+): IDs nach @ gro\xE1geschrieben; Default: /UC-",
        "        /V+    (nur nach /M9+): lange Mitteilungen verbinden; Default: /V-",
        "",
        "Eine Kopie des alten In- bzw. Outfiles und der KETTWERK.IDS-Datei wird mit",
        "der Extension '.BAK' angelegt.",
    };
    for (const char* line : kUsage) Line(line);
}

void BuildArgumentList(const std::vector<std::string>& parameters) {
    // Cleared first, so calling it again starts from an empty list.
    arguments = ArgumentList{};
    for (const std::string& parameter : parameters)
        AddArgument(platform::ArgumentToCp850(parameter));

    // Blank runs shrink to one blank, a leading blank goes; only the blank
    // separates words, quotes mean nothing.
    Str255 words = EnvironmentWords();
    std::string_view rest = words.view();
    // Skips blanks, then takes the run of non-blanks as one word; blank runs leave no empty words
    // and quotes stay part of their word, so a quoted "/G a b" gives three words.
    std::size_t i = 0;
    while (i < rest.size()) {
        while (i < rest.size() && rest[i] == ' ') ++i;
        std::size_t start = i;
        while (i < rest.size() && rest[i] != ' ') ++i;
        if (i > start) AddArgument(rest.substr(start, i - start));
    }
}

void ParseSwitches() {
    StartRunValues();
    // Starts at 3, so the IDs file and the work file are never read as switches, even when they
    // begin with a slash.
    for (int k = 3; k <= arguments.count; ++k) {
        std::string_view rest = arguments.entries[static_cast<std::size_t>(k)].view();
        // The slash is optional, so "b-" works like "/B-".
        if (!rest.empty() && rest[0] == '/') rest.remove_prefix(1);
        // Printed at most once per run; the entry still reaches ParseSwitch, where it matches
        // nothing.
        if (rest == ":-)" && !options.niceDay) {
            Line("Have a nice day. :-)");
            options.niceDay = true;
        }
        ParseSwitch(rest);
    }
    // Shown after the last entry so the display reflects the final values.
    if (options.showParameters) PrintParameters();
}

void PrintParameters() {
    // Starts at entry 0, so the list begins with an empty line.
    if (options.showArguments)
        for (int k = 0; k <= arguments.count; ++k)
            Line(arguments.entries[static_cast<std::size_t>(k)]);
    Line(Concat("IDS-Datei: ", arguments.entries[1]));
    Line(Concat("Zu bearbeitende Datei: ", arguments.entries[2]));
    YesNo("Backups behalten", options.keepBackups);
    YesNo("Fido-IDs bereinigen", options.cleanFidoIds);
    YesNo("#HEAD filtern", options.filterHead);
    YesNo("Re: filtern", options.filterRe);
    Line(options.convertGroups
             ? Concat("Gruppennamen wandeln: Ja (", options.groupFileName, ")")
             : Str255("Gruppennamen wandeln: Nein"));
    Line(options.deletePms
             ? Concat("PMs in der MAUS l\x94schen: Ja (", options.pmDeletionFileName, ")")
             : Str255("PMs in der MAUS l\x94schen: Nein"));
    // Zero or a negative limit shows the no-truncation line.
    Line(options.pairLimit > 0
             ? Concat("Maximale IDs in IDS-Datei: ", DecimalText(options.pairLimit))
             : Str255("Maximale IDs in IDS-Datei: Keine automatische K\x81rzung"));
    YesNo("MAUS-9-Emulation", options.maus9);
    YesNo("Externe Maus-IDs verwenden", options.externalMausIds);
    YesNo("Internet-IDs immer gro\xE1geschrieben", options.upperCaseIds);
    YesNo("Arbeitsreport schreiben", options.writeReport);
    Line(Concat("Zus\x84" "tzlicher Sicherheitsbuffer auf Festplatte: ",
                DecimalText(options.diskMarginKb), " KB"));
    YesNo("Bei Fehlern warten", options.waitOnError);
    Line("Parameter anzeigen: Ja");
    Line("");
}

}  // namespace kw
