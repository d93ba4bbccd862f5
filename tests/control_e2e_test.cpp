// End-to-end runs of the program: usage, parameter display, aborts with
// their exit report and error log, the truncation run, and the states of a
// work file after a stop.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <ctime>
#include <string>
#include <vector>

#include "control/main_sequence.h"
#include "e2e_support.h"
#include "platform/platform.h"

namespace {

using e2e::CrLf;
using e2e::FileThere;
using e2e::ReadBytes;

using e2e::ScratchDir;
using e2e::WriteBytes;

// Console lines (written in CP850 here) as the program prints them: UTF-8.
std::string Lines(const std::vector<std::string>& cp850) {
    std::string out;
    // Every line, including the last one, gets a newline after its conversion.
    for (const auto& line : cp850) out += kw::platform::Cp850ToUtf8(line) + "\n";
    return out;
}

std::string Banner() {
    // A blank line, the title with the fixed version text, the second banner line, then another
    // blank line.
    return Lines({"", std::string(kw::kBannerTitle) + "V1.68 OS/2", kw::kBannerSecond, ""});
}

std::string Today() {
    // Builds the local date as YYYYMMDD, the form the log header shows after "vom".
    std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    char buf[16];
    std::strftime(buf, sizeof buf, "%Y%m%d", &local);
    return buf;
}

// The report after an abort without failure location; `wait` adds the prompt.
std::string Report(int code, const std::string& workFile, const std::string& backup, bool wait) {
    // The lines are kept in CP850 and converted by Lines, exactly as the program converts its own
    // console output.
    std::vector<std::string> lines = {
        "",
        "Fehler bei KETTWERK!",
        "Errorlevel: " + std::to_string(code) + " (Bitte aufschreiben!)",
        "Hilfe finden Sie in der Datei KETTWERK.DOC:",
        "Lesen Sie Kapitel 4: \"\x9A" "bergebene Errorlevel\".",
        "",
        "!  Die Datei " + workFile + " wurde umbenannt und",
        "!  hei\xE1t jetzt " + backup,
        "!  Vor einem Neustart von Kettwerk mu\xE1 sie wieder zu ",
        "!  " + workFile + " umbenannt werden.",
    };
    // Only a run without /W- prints the closing prompt, and it comes after a blank line.
    if (wait) {
        lines.push_back("");
        lines.push_back("Bitte dr\x81" "cken Sie [RETURN] bzw. [Eingabe], um fortzufahren.");
    }
    return Lines(lines);
}

// One log entry as written to KETTWERK.ERR (CP850, CR LF).
std::string LogEntry(int code, const std::vector<std::string>& args, const std::string& backup) {
    std::vector<std::string> lines = {"V1.68 OS/2", args[1] + " vom " + Today() + " um <?\?>", ""};
    // The log repeats the arguments exactly as passed, including a /W- that a case inserted.
    lines.insert(lines.end(), args.begin(), args.end());
    lines.push_back("Errorlevel: " + std::to_string(code));
    lines.push_back("");
    lines.push_back("!  Die Datei " + args[1] + " wurde umbenannt und");
    lines.push_back("!  hei\xE1t jetzt " + backup);
    lines.push_back("!  Vor einem Neustart von Kettwerk mu\xE1 sie wieder zu ");
    lines.push_back("!  " + args[1] + " umbenannt werden.");
    lines.push_back("--------------------");
    // CrLf ends every line with CR LF, which matches the bytes appended to the log file.
    return CrLf(lines);
}

// Already UTF-8, because the program converts its usage text before printing it.
const char* const kUsageUtf8 =
    "1. Parameter: Datei mit den ID-Paaren (z.B. C:\\FRONTEND\\KETTWERK.IDS)\n"
    "2. Parameter: umzuwandelndes In- bzw. Outfile (z.B. C:\\FRONTEND\\OUTFILE.TXT)\n"
    "Danach: /B-    Keine Backup-Dateien (*.BAK) anlegen; Default: /B+ (anlegen)\n"
    "        /E+    (nur nach /M9+): externe MausNet-IDs verwenden; Default: /E-\n"
    "        /G     Gruppennamen umwandeln (Pfad und Name der Datei mit den Namen)\n"
    "               Default: nicht angegeben, keine Gruppennamenumwandlung!\n"
    "        /I     Maximale Anzahl von ID-Paaren im KETTWERK.IDS; Default: nicht\n"
    "               angegeben, keine K\xC3\xBC" "rzung!\n"
    "        /L     PMs in der MAUS l\xC3\xB6" "schen (Pfad und Datei mit den Spezifikationen)\n"
    "               Default: nicht angegeben, keine PM-L\xC3\xB6" "schungen.\n"
    "        /M9+   MAUS 9 Emulation an; Default: /M9- (ausgeschaltet)\n"
    "        /P+    \xC3\x9C" "bergebene Parameter ausgeben; Default: /P- (nicht ausgeben)\n"
    "        /R-    Arbeitsreport nicht schreiben; Default: /R+ (Report schreiben)\n"
    "        /Sx    Sicherheitsmarge Festplatte in KB; Def.: /S5\n"
    "        /U+    (nur nach /M9+): IDs immer gro\xC3\x9F" "geschrieben; Default: /U-\n"
    "        /UC+   (nur nach /M9+): IDs nach @ gro\xC3\x9F" "geschrieben; Default: /UC-\n"
    "        /V+    (nur nach /M9+): lange Mitteilungen verbinden; Default: /V-\n"
    "\n"
    "Eine Kopie des alten In- bzw. Outfiles und der KETTWERK.IDS-Datei wird mit\n"
    "der Extension '.BAK' angelegt.\n";

TEST(ControlUsage, ShownForTooFewParametersOrAQuestionMark) {
    const std::vector<std::vector<std::string>> calls = {
        {}, {"KETTWERK.IDS"}, {"/?"}, {"/?", "OUTFILE.TXT"}, {"?", "OUTFILE.TXT", "/P+"}};
    for (const auto& args : calls) {
        ScratchDir dir;
        // Environment words do not count as parameters.
        e2e::RunResult r = e2e::Run(dir, args, {{"KETTWERK", "OUTFILE.TXT /P+"}});
        // Showing the usage is not a failure: the exit code is 0 and no error log is written.
        EXPECT_EQ(r.exitCode, 0) << args.size();
        EXPECT_EQ(r.output, Banner() + kUsageUtf8) << args.size();
        EXPECT_FALSE(FileThere(dir / "KETTWERK.ERR"));
    }
}

TEST(ControlParameters, DisplayWithArgumentsFromCommandLineAndEnvironment) {
    ScratchDir dir;
    std::vector<std::string> args = {"KETTWERK.IDS", "WORK.TXT", "/XD", "/W-"};
    // The words of the second variable are split on blanks and shown after the command-line
    // arguments, as /S12 and /B-. The empty first variable adds nothing.
    e2e::RunResult r = e2e::Run(dir, args, {{"KETTWERK", ""}, {"KETTWRK", "  /S12   /B-  "}});
    // WORK.TXT names neither direction, so after the display the run stops with 3. Only the
    // beginning of the output is compared.
    EXPECT_EQ(r.exitCode, 3);
    const std::string display = Lines({
        "",
        "KETTWERK.IDS",
        "WORK.TXT",
        "/XD",
        "/W-",
        "/S12",
        "/B-",
        "IDS-Datei: KETTWERK.IDS",
        "Zu bearbeitende Datei: WORK.TXT",
        "Backups behalten: Nein",
        "Fido-IDs bereinigen: Ja",
        "#HEAD filtern: Nein",
        "Re: filtern: Nein",
        "Gruppennamen wandeln: Nein",
        "PMs in der MAUS l\x94schen: Nein",
        "Maximale IDs in IDS-Datei: Keine automatische K\x81rzung",
        "MAUS-9-Emulation: Nein",
        "Externe Maus-IDs verwenden: Nein",
        "Internet-IDs immer gro\xE1geschrieben: Nein",
        "Arbeitsreport schreiben: Ja",
        "Zus\x84" "tzlicher Sicherheitsbuffer auf Festplatte: 12 KB",
        "Bei Fehlern warten: Nein",
        "Parameter anzeigen: Ja",
        "",
    });
    EXPECT_EQ(r.output.substr(0, Banner().size() + display.size()), Banner() + display);
}

// One abort case: the arguments without /W-, the expected code, the console lines printed before
// the report, and the backup name the report gives.
struct AbortCase {
    const char* what;
    std::vector<std::string> args;
    int code;
    std::vector<std::string> abortLines;  // CP850
    std::string backup;
};

TEST(ControlAborts, ConsoleAndErrorLog) {
    const AbortCase cases[] = {
        {"missing work file", {"KETTWERK.IDS", "OUTFILE.TXT"}, 1,
         {"1: ", "Fehler beim \x99" "ffnen des Outfiles.", "Programm abgebrochen."}, "OUTFILE.BAK"},
        {"missing infile by /TI", {"KETTWERK.IDS", "box.d/work", "/TI"}, 1,
         {"1: ", "Fehler beim \x99" "ffnen des Infiles.", "Programm abgebrochen."}, "box.d/work.BAK"},
        {"undecided direction", {"KETTWERK.IDS", "WORK.TXT", "/TX"}, 3,
         {"3: Weder INFILE noch OUTFILE soll bearbeitet werden?!? Bitte 2. Parameter korrekt",
          "angeben.", "Programm abgebrochen."}, "WORK.BAK"},
        {"missing /G file", {"KETTWERK.IDS", "C:\\FRONT.END\\OUTFILE.TXT", "/GNIX.TXT"}, 5,
         {"5: Die Datei NIX.TXT existiert nicht.", "Programm abgebrochen."},
         "C:\\FRONT.END\\OUTFILE.BAK"},
        {"missing /L file", {"KETTWERK.IDS", "INFILE", "/Lsub/L.TXT"}, 18,
         {"18: Die Datei sub/L.TXT existiert nicht.", "Programm abgebrochen."}, "INFILE.BAK"},
    };
    for (const AbortCase& c : cases) {
        for (bool wait : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (wait ? " (waiting)" : " /W-"));
            ScratchDir dir;
            std::vector<std::string> args = c.args;
            // /W- before the other switches: a stop while they are read comes
            // before any later switch has been seen.
            if (!wait) args.insert(args.begin() + 2, "/W-");
            // Without /W- the wait reads one line; empty input ends it as well.
            e2e::RunResult r = e2e::Run(dir, args, {}, wait ? "" : "nicht gelesen\n");
            EXPECT_EQ(r.exitCode, c.code);
            // Report gets c.args, without /W-, because only the work-file name at index 1 matters
            // there.
            EXPECT_EQ(r.output, Banner() + Lines(c.abortLines) +
                                    Report(c.code, c.args[1], c.backup, wait));
            // LogEntry gets args, so the log must also list the inserted /W-.
            EXPECT_EQ(ReadBytes(dir / "KETTWERK.ERR"), LogEntry(c.code, args, c.backup));
        }
    }
}

TEST(ControlAborts, SwitchesAfterTheFailingOneAreNotRead) {
    ScratchDir dir;
    // /GNIX fails before /W- is read, so the run still waits. The single "\n" of input is what
    // ends the wait.
    e2e::RunResult r = e2e::Run(dir, {"KETTWERK.IDS", "OUTFILE", "/GNIX", "/W-"}, {}, "\n");
    EXPECT_EQ(r.exitCode, 5);
    EXPECT_NE(r.output.find("um fortzufahren."), std::string::npos);
}

TEST(ControlAborts, TwoFailedRunsGiveTwoEntries) {
    ScratchDir dir;
    std::vector<std::string> first = {"KETTWERK.IDS", "OUTFILE", "/W-"};
    std::vector<std::string> second = {"KETTWERK.IDS", "WORK", "/W-", "/P+"};
    EXPECT_EQ(e2e::Run(dir, first).exitCode, 1);
    // The second run appends its entry; the log file is not replaced.
    EXPECT_EQ(e2e::Run(dir, second, {}, "\n").exitCode, 3);
    EXPECT_EQ(ReadBytes(dir / "KETTWERK.ERR"),
              LogEntry(1, first, "OUTFILE.BAK") + LogEntry(3, second, "WORK.BAK"));
}

TEST(ControlAborts, WaitConsumesOneLine) {
    ScratchDir dir;
    // Three lines are offered, and the run must still end after the prompt.
    e2e::RunResult r = e2e::Run(dir, {"KETTWERK.IDS", "WORK"}, {}, "\n\n\n");
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_NE(r.output.find("Bitte dr\xC3\xBC" "cken Sie [RETURN] bzw. [Eingabe], um fortzufahren.\n"),
              std::string::npos);
}

TEST(ControlTruncation, KuerzenTypedInUtf8KeepsTheNewestPairs) {
    ScratchDir dir;
    // A version line and a header line, then three entries of three lines each. Cutting to 2 drops
    // the oldest entry, "alt".
    const std::string ids = CrLf({"V1.67", "@@@@", "alt@example.org", "#A1@XY", "]@@@@:@@@@",
                                  "mittel@example.org", "#B2@XY", "]@@@@:@@@@",
                                  "neu@example.org", "#C3@XY", "]@@@@:@@@@"});
    WriteBytes(dir / "KETTWERK.IDS", ids);
    // A second parameter spelling "kürzen" in any mix of case selects the truncation run, and the
    // third parameter gives the limit.
    e2e::RunResult r = e2e::Run(dir, {"KETTWERK.IDS", "k\xC3\xBCrZEN", "2"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("Versuche auf 2 ID-Paare zu k\xC3\xBC" "rzen.\n"), std::string::npos)
        << r.output;
    const std::string saved = ReadBytes(dir / "KETTWERK.IDS");
    // rfind with position 0 can only match at the start, so this checks that the file begins with
    // the kept header and the middle entry.
    EXPECT_EQ(saved.rfind("V1.67\r\n@@@@\r\nmittel@example.org\r\n#B2@XY\r\n", 0), 0u) << saved;
    EXPECT_NE(saved.find("neu@example.org\r\n#C3@XY\r\n"), std::string::npos);
    EXPECT_EQ(saved.find("alt@example.org"), std::string::npos);
    // The backup holds the IDS file exactly as it was before the cut.
    EXPECT_EQ(ReadBytes(dir / "KETTWERK.BAK"), ids);
    EXPECT_FALSE(FileThere(dir / "KETTWERK.ERR"));
}

TEST(ControlTruncation, PairLimitFromTheSwitch) {
    ScratchDir dir;
    WriteBytes(dir / "KETTWERK.IDS", CrLf({"V1.67", "@@@@", "a@example.org", "#A1@XY",
                                           "]@@@@:@@@@", "b@example.org", "#B2@XY",
                                           "]@@@@:@@@@"}));
    // /I1 takes the place of a third parameter as the limit, and /B- leaves no backup.
    e2e::RunResult r = e2e::Run(dir, {"KETTWERK.IDS", "K\xC3\x9CRZEN", "/I1", "/B-"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("Versuche auf 1 ID-Paare zu k\xC3\xBC" "rzen.\n"), std::string::npos);
    const std::string saved = ReadBytes(dir / "KETTWERK.IDS");
    EXPECT_EQ(saved.find("a@example.org"), std::string::npos) << saved;
    EXPECT_NE(saved.find("b@example.org"), std::string::npos);
    EXPECT_FALSE(FileThere(dir / "KETTWERK.BAK"));
}

TEST(ControlWorkFile, StopDuringConversionLeavesBackupAndPartialFile) {
    ScratchDir dir;
    const std::string outfile = "kein Block\r\n#\r\n";
    // A first line that is not a block stops the conversion partway through with code 21.
    WriteBytes(dir / "OUTFILE.TXT", outfile);
    WriteBytes(dir / "OUTFILE.BAK", "alte Sicherung");
    e2e::RunResult r = e2e::Run(dir, {"KETTWERK.IDS", "OUTFILE.TXT", "/W-"});
    EXPECT_EQ(r.exitCode, 21);
    EXPECT_NE(r.output.find("Errorlevel: 21 (Bitte aufschreiben!)"), std::string::npos);
    EXPECT_NE(r.output.find("!  hei\xC3\x9Ft jetzt OUTFILE.BAK\n"), std::string::npos);
    // The work file has already been moved to the backup name, replacing the older backup, and the
    // partial new file stays beside it.
    EXPECT_FALSE(FileThere(dir / "OUTFILE.TXT"));
    EXPECT_EQ(ReadBytes(dir / "OUTFILE.BAK"), outfile);
    EXPECT_TRUE(FileThere(dir / "OUTFILE.NEU"));
    EXPECT_FALSE(FileThere(dir / "KETTWERK.IDS"));
}

TEST(ControlWorkFile, NotEnoughDiskSpaceLeavesEverythingInPlace) {
    ScratchDir dir;
    WriteBytes(dir / "INFILE.TXT", "#\r\n");
    // 2147483647 KB, the largest 32-bit signed value, is more than any drive holds. The space
    // check fails before anything is renamed or created.
    e2e::RunResult r = e2e::Run(dir, {"KETTWERK.IDS", "INFILE.TXT", "/S2147483647", "/W-"});
    EXPECT_EQ(r.exitCode, 4);
    EXPECT_NE(r.output.find("4: Auf dem angebenen Laufwerk (.) befindet sich nicht gen\xC3\xBC"
                            "gend\nSpeicherplatz, um ein neues INFILE.TXT anzulegen.\n"),
              std::string::npos)
        << r.output;
    EXPECT_EQ(ReadBytes(dir / "INFILE.TXT"), "#\r\n");
    EXPECT_FALSE(FileThere(dir / "INFILE.BAK"));
    EXPECT_FALSE(FileThere(dir / "INFILE.NEU"));
}

namespace fs = std::filesystem;

// An Outfile with one plain message and the end marker.
const std::string kSmallOutfile = CrLf({"#A12345@XY", "Eabc", ":Hallo", "#"});

std::int64_t MTime(const std::string& file) {
    // If stat fails, st stays zeroed and MTime returns 0.
    struct stat st {};
    ::stat(file.c_str(), &st);
    return static_cast<std::int64_t>(st.st_mtime);
}

void SetMTime(const std::string& file, std::int64_t seconds) {
    // last_write_time takes a file_time_type, not seconds since the epoch. Adding the difference
    // to the wanted time onto now converts between the two; a time 100 s in the past becomes now -
    // 100 s.
    fs::last_write_time(file, fs::file_time_type::clock::now() +
                                  std::chrono::seconds(seconds - std::time(nullptr)));
}

TEST(ControlWorkFile, FinishedConversionStates) {
    struct Case {
        const char* sw;
        bool backupKept;
    } cases[] = {{"/R+", true}, {"/B-", false}, {"/B=", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sw);
        ScratchDir dir;
        WriteBytes(dir / "OUTFILE.TXT", kSmallOutfile);
        WriteBytes(dir / "OUTFILE.BAK", "vom letzten Mal");
        SetMTime(dir / "OUTFILE.TXT", 981173106);
        const std::int64_t before = MTime(dir / "OUTFILE.TXT");
        e2e::RunResult r = e2e::Run(dir, {"KETTWERK.IDS", "OUTFILE.TXT", "/W-", c.sw});
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_TRUE(FileThere(dir / "OUTFILE.TXT"));
        // The converted file keeps the time stamp of the file it replaced.
        EXPECT_EQ(MTime(dir / "OUTFILE.TXT"), before);
        EXPECT_FALSE(FileThere(dir / "OUTFILE.NEU"));
        EXPECT_EQ(FileThere(dir / "OUTFILE.BAK"), c.backupKept);
        if (c.backupKept) {
            // The kept backup holds the work file as it was before conversion, replacing the old
            // backup.
            EXPECT_EQ(ReadBytes(dir / "OUTFILE.BAK"), kSmallOutfile);
        }
        EXPECT_FALSE(FileThere(dir / "KETTWERK.ERR"));
    }
}

TEST(ControlWorkFile, InternalFailureWhenTheNewFileCannotBeCreated) {
    ScratchDir dir;
    WriteBytes(dir / "OUTFILE.TXT", kSmallOutfile);
    // A folder in place of the new file makes its creation fail, and that is reported as an
    // internal failure.
    fs::create_directory(dir / "OUTFILE.NEU");  // a folder in the new file's place
    std::vector<std::string> args = {"KETTWERK.IDS", "OUTFILE.TXT", "/W-"};
    e2e::RunResult r = e2e::Run(dir, args);
    EXPECT_EQ(r.exitCode, 21);  // EISDIR
    const std::size_t at = r.output.find("Laufzeitfehler: 21 bei Adresse: ");
    ASSERT_NE(at, std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Lesen Sie Kapitel 5: \"Vorgehen bei Problemen\".\n"),
              std::string::npos);
    // An internal failure prints the runtime-error report instead of an abort message.
    EXPECT_EQ(r.output.find("Programm abgebrochen."), std::string::npos);
    // The same place number on the console and in the log.
    const std::string line = r.output.substr(at, r.output.find(" (Bitte", at) - at);
    EXPECT_NE(ReadBytes(dir / "KETTWERK.ERR").find("\r\n" + line + "\r\n"), std::string::npos)
        << line;
    EXPECT_FALSE(FileThere(dir / "OUTFILE.TXT"));
    // The failure comes after the work file was moved, so the original contents survive only in
    // the backup.
    EXPECT_EQ(ReadBytes(dir / "OUTFILE.BAK"), kSmallOutfile);
}

TEST(ControlClosingWarning, UnknownBlockWarnsAndPausesUnlessXQ) {
    // "#UNBEKANNT" is a block the program does not handle, which brings up the closing warning.
    const std::string outfile = CrLf({"#UNBEKANNT", "xx", "#A12345@XY", "Eabc", ":Hallo", "#"});
    const std::string warning = Lines({
        "",
        "ACHTUNG: Im Outfile kamen unbekannte Informationen vor, die zwar nicht",
        "bearbeitet wurden, aber trotzdem dem Frontend oder der MAUS zur Verf\x81gung",
        "stehen. Sie sollten sich an die Kettwerk-Betreuer (kettwerk@localhost) wenden.",
        "",
        "",
    });
    for (bool quiet : {true, false}) {
        SCOPED_TRACE(quiet ? "/XQ" : "warning");
        ScratchDir dir;
        WriteBytes(dir / "OUTFILE.TXT", outfile);
        std::vector<std::string> args = {"KETTWERK.IDS", "OUTFILE.TXT", "/W-"};
        if (quiet) args.push_back("/XQ");
        auto start = std::chrono::steady_clock::now();
        e2e::RunResult r = e2e::Run(dir, args);
        auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(r.exitCode, 0);
        // The warning has to be the very end of the output.
        bool warned = r.output.size() >= warning.size() &&
                      r.output.substr(r.output.size() - warning.size()) == warning;
        EXPECT_EQ(warned, !quiet) << r.output;
        if (quiet) {
            EXPECT_LT(seconds, 4.0);
        } else {
            // Without /XQ the run pauses after the warning, so it takes between 5 and 10 seconds;
            // with /XQ it stays under 4.
            EXPECT_GT(seconds, 5.0);
            EXPECT_LT(seconds, 10.0);
        }
    }
}

}  // namespace
