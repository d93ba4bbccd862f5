/*
 * Checks argument building, switch parsing and the console displays through the global arguments,
 * options and run state. The Options fixture resets the run state, clears both environment
 * variables, captures the console and makes a temporary folder; Parse puts the IDs name and
 * OUTFILE first, so switches start at entry 3. The cases cover the defaults, a table of single
 * switches and short rows whose order matters, the nice-day line, the run values set by parsing,
 * the file checks with their stop codes, environment words and their precedence, the argument cap,
 * the code-page conversion, the parameter display and the usage text.
 */
#include "control/options.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "control/abort.h"
#include "control/run_state.h"
#include "platform/platform.h"

namespace kw {
namespace {

// Every test reads and writes the global arguments, options and run, so each starts from a reset
// state.
class Options : public ::testing::Test {
protected:
    std::string console;
    std::string dir;

    // No environment switches, console captured into console, and a fresh folder for the files
    // that Make writes.
    void SetUp() override {
        ResetRunState();
        ::unsetenv("KETTWERK");
        ::unsetenv("KETTWRK");
        platform::CaptureConsole(&console);
        char tmpl[] = "/tmp/kw-options-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override {
        platform::CaptureConsole(nullptr);
        // The clock is reset as well, because one case fixes it.
        platform::SetClock(nullptr);
        ::unsetenv("KETTWERK");
        ::unsetenv("KETTWRK");
        std::filesystem::remove_all(dir);
    }
    // Builds the list from "IDS", "OUTFILE" and the switches, then parses.
    void Parse(const std::vector<std::string>& switches) {
        std::vector<std::string> params = {"KETTWERK.IDS", "OUTFILE"};
        params.insert(params.end(), switches.begin(), switches.end());
        BuildArgumentList(params);
        ParseSwitches();
    }
    // Writes a small file so FileExists accepts the path that /G or /L names; returns the full
    // path.
    std::string Make(const std::string& name) {
        std::string path = dir + "/" + name;
        std::ofstream(path) << "x\r\n";
        return path;
    }
    std::vector<std::string> Entries() const {
        std::vector<std::string> out;
        // Entries from 1 to count; the empty entry 0 is left out.
        for (int k = 1; k <= arguments.count; ++k) out.push_back(arguments.entries[k].str());
        return out;
    }
};

TEST_F(Options, DefaultsWithoutSwitches) {
    // Without switches every default holds and nothing is printed, since /P+ is absent.
    Parse({});
    const RunOptions defaults;
    EXPECT_TRUE(options.keepBackups);
    EXPECT_TRUE(options.partsPerGroup);
    EXPECT_TRUE(options.writeReport);
    EXPECT_TRUE(options.waitOnError);
    EXPECT_TRUE(options.cleanFidoIds);
    EXPECT_EQ(options.diskMarginKb, 5);
    EXPECT_EQ(options.pairLimit, 0);
    EXPECT_EQ(options.forcedDirection, 'N');
    EXPECT_FALSE(options.showParameters);
    EXPECT_EQ(console, "");
}

// One switch or a short row of switches, and the effect it must have.
struct SwitchCase {
    // The switches parsed after the two fixed parameters, the check on options afterwards, and a
    // label for the failure message.
    std::vector<std::string> switches;
    std::function<bool()> holds;
    const char* what;
};

TEST_F(Options, SwitchTable) {
    // Notable expectations: unknown forms such as "B+" or "W+" change nothing; margins below 5 or
    // unreadable fall back to 5 and "$10" reads as 16; /I keeps all six digits and a negative
    // value; switches gated on /M9+ work only after it; "Uc+" in mixed case matches neither
    // spelling; a bare /T resets the direction; "/XV" before "/M9+" still counts.
    const SwitchCase cases[] = {
        {{"/B-"}, [] { return !options.keepBackups && !options.wipeDeleted; }, "B-"},
        {{"b-"}, [] { return !options.keepBackups; }, "b- without slash"},
        {{"/B="}, [] { return !options.keepBackups && options.wipeDeleted; }, "B="},
        {{"/B+"}, [] { return options.keepBackups; }, "B+ unknown"},
        {{"/D-"}, [] { return !options.partsPerGroup; }, "D-"},
        {{"/R-"}, [] { return !options.writeReport; }, "R-"},
        {{"/r-"}, [] { return !options.writeReport; }, "r-"},
        {{"/W-"}, [] { return !options.waitOnError; }, "W-"},
        {{"/W+"}, [] { return options.waitOnError; }, "W+ unknown"},
        {{"/M9+"}, [] { return options.maus9; }, "M9+"},
        {{"/m9+"}, [] { return options.maus9; }, "m9+"},
        {{"/M9"}, [] { return !options.maus9; }, "M9 without plus"},
        {{"/E+"}, [] { return !options.externalMausIds; }, "E+ alone"},
        {{"/E+", "/M9+"}, [] { return !options.externalMausIds && options.maus9; }, "E+ before M9+"},
        {{"/M9+", "/E+"}, [] { return options.externalMausIds; }, "M9+ then E+"},
        {{"/M9+", "/e+"}, [] { return options.externalMausIds; }, "M9+ then e+"},
        {{"/S"}, [] { return options.diskMarginKb == 5; }, "S alone"},
        {{"/S3"}, [] { return options.diskMarginKb == 5; }, "S3"},
        {{"/S4"}, [] { return options.diskMarginKb == 5; }, "S4"},
        {{"/S5"}, [] { return options.diskMarginKb == 5; }, "S5"},
        {{"/S10"}, [] { return options.diskMarginKb == 10; }, "S10"},
        {{"/s20,x"}, [] { return options.diskMarginKb == 20; }, "s20,x"},
        {{"/S20,"}, [] { return options.diskMarginKb == 20; }, "S20,"},
        {{"/Sabc"}, [] { return options.diskMarginKb == 5; }, "Sabc"},
        {{"/S-20"}, [] { return options.diskMarginKb == 5; }, "S-20"},
        {{"/S$10"}, [] { return options.diskMarginKb == 16; }, "S$10"},
        {{"/S10", "/S30"}, [] { return options.diskMarginKb == 30; }, "later S wins"},
        {{"/I5000"}, [] { return options.pairLimit == 5000; }, "I5000"},
        {{"/I123456"}, [] { return options.pairLimit == 123456; }, "I123456 whole"},
        {{"/I150000"}, [] { return options.pairLimit == 150000; }, "I150000 whole"},
        {{"/I-5"}, [] { return options.pairLimit == -5; }, "I-5"},
        {{"/Iabc"}, [] { return options.pairLimit == 0; }, "Iabc"},
        {{"/I"}, [] { return options.pairLimit == 0; }, "I alone"},
        {{"/I12x"}, [] { return options.pairLimit == 0; }, "I12x"},
        {{"/I10", "/I20"}, [] { return options.pairLimit == 20; }, "later I wins"},
        {{"/P+"}, [] { return options.showParameters && !options.showArguments; }, "P+"},
        {{"/U+"}, [] { return !options.upperCaseIds; }, "U+ without M9+"},
        {{"/M9+", "/U+"}, [] { return options.upperCaseIds && !options.upperCaseAfterAt; }, "U+"},
        {{"/M9+", "/UC+"}, [] { return options.upperCaseIds && options.upperCaseAfterAt; }, "UC+"},
        {{"/M9+", "/uc+"}, [] { return options.upperCaseAfterAt; }, "uc+"},
        {{"/M9+", "/Uc+"}, [] { return !options.upperCaseIds; }, "Uc+ mixed case"},
        {{"/UC+", "/M9+"}, [] { return !options.upperCaseAfterAt; }, "UC+ before M9+"},
        {{"/TI"}, [] { return options.forcedDirection == 'I'; }, "TI"},
        {{"/tin"}, [] { return options.forcedDirection == 'I'; }, "tin"},
        {{"/TO"}, [] { return options.forcedDirection == 'O'; }, "TO"},
        {{"/to"}, [] { return options.forcedDirection == 'O'; }, "to"},
        {{"/TX"}, [] { return options.forcedDirection == 'N'; }, "TX"},
        {{"/TI", "/T"}, [] { return options.forcedDirection == 'N'; }, "T alone resets"},
        {{"/V+"}, [] { return !options.joinLongMessages; }, "V+ without M9+"},
        {{"/M9+", "/V+"}, [] { return options.joinLongMessages; }, "V+"},
        {{"/FHR"}, [] { return options.filterHead && options.filterRe && options.cleanFidoIds; }, "FHR"},
        {{"/fh"}, [] { return options.filterHead && !options.filterRe; }, "fh"},
        {{"/F"}, [] { return !options.filterHead && !options.filterRe && options.cleanFidoIds; }, "F alone"},
        {{"/FF"}, [] { return options.cleanFidoIds; }, "FF without M9+"},
        {{"/M9+", "/Ff"}, [] { return !options.cleanFidoIds; }, "Ff after M9+"},
        {{"/FZR"}, [] { return options.filterRe && !options.filterHead; }, "F other letters"},
        {{"/XC"}, [] { return options.lenientBlocks; }, "XC"},
        {{"/XI"}, [] { return options.infoHeaders; }, "XI"},
        {{"/XP"}, [] { return !options.partsPerGroup; }, "XP"},
        {{"/XQ"}, [] { return options.skipClosingWarning; }, "XQ"},
        {{"/XS"}, [] { return options.memoryReports; }, "XS"},
        {{"/XSQ"}, [] { return options.memoryReports && options.skipClosingWarning; }, "XSQ"},
        {{"/xsq"}, [] { return options.memoryReports && options.skipClosingWarning; }, "xsq"},
        {{"/XV"}, [] { return options.reportUnchained; }, "XV"},
        {{"/M9+", "/XV"}, [] { return !options.reportUnchained; }, "XV after M9+"},
        {{"/XV", "/M9+"}, [] { return options.reportUnchained; }, "XV before M9+"},
        {{"/XW"}, [] { return options.infileCleanup; }, "XW"},
        {{"/X:"}, [] { return options.reportLeadLine; }, "X:"},
        {{"/X"}, [] { return !options.showParameters; }, "X alone"},
        {{"/XZ"}, [] {
             return !options.lenientBlocks && !options.memoryReports && !options.showParameters;
         }, "X unknown letter"},
        {{"/Q+", "/Z", "/", "", "KETTWERK"}, [] { return options.keepBackups; }, "unknown ignored"},
    };
    // ResetRunState and a cleared console before each Parse keep one case's options and output
    // from leaking into the next.
    for (const SwitchCase& c : cases) {
        ResetRunState();
        console.clear();
        Parse(c.switches);
        EXPECT_TRUE(c.holds()) << c.what;
    }
}

TEST_F(Options, ExpertLetterDShowsArgumentsAndParameters) {
    // /XD turns on both displays, so the list of entries comes first.
    Parse({"/XD"});
    EXPECT_TRUE(options.showArguments);
    EXPECT_TRUE(options.showParameters);
    // The display begins with the empty entry 0 and then every argument.
    EXPECT_EQ(console.substr(0, console.find("IDS-Datei")), "\nKETTWERK.IDS\nOUTFILE\n/XD\n");
}

TEST_F(Options, NiceDayIsPrintedOnce) {
    // The slash is stripped first, so both entries are the same word, yet the line appears once.
    Parse({":-)", "/:-)"});
    EXPECT_TRUE(options.niceDay);
    EXPECT_EQ(console, "Have a nice day. :-)\n");
}

TEST_F(Options, ParsingStartsTheRunValues) {
    // A fixed clock makes the date predictable; each run value set before Parse must be replaced
    // by its starting value.
    platform::SetClock([] { return platform::DateTime{2024, 3, 7, 23, 5, 9}; });
    run.direction = Direction::Outfile;
    run.unknownInformation = true;
    run.reFiltered = 3;
    run.runTime = "1234";
    Parse({});
    EXPECT_EQ(run.runDate.view(), "20240307");
    EXPECT_EQ(run.runTime.view(), "<?\?>");
    EXPECT_EQ(run.direction, Direction::Undecided);
    EXPECT_FALSE(run.unknownInformation);
    EXPECT_EQ(run.reFiltered, 0);
    EXPECT_EQ(run.boxVersion.view(), "0.00a");
}

TEST_F(Options, GroupAndDeletionFilesMustExist) {
    // Both files exist, so there is no stop and nothing on the console; the deletion folder is the
    // temporary folder with its trailing slash.
    std::string groups = Make("GRUPPEN.TXT");
    std::string deletionFile = Make("LOESCH.TXT");
    Parse({"/G" + groups, "/L" + deletionFile});
    EXPECT_TRUE(options.convertGroups);
    EXPECT_EQ(options.groupFileName.str(), groups);
    EXPECT_TRUE(options.deletePms);
    EXPECT_EQ(options.pmDeletionFileName.str(), deletionFile);
    EXPECT_EQ(options.pmDeletionDir.str(), dir + "/");
    EXPECT_EQ(console, "");

    ResetRunState();
    // A bare name, found through the working folder, leaves the deletion folder empty.
    Make("L.TXT");
    std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    Parse({"/LL.TXT"});
    std::filesystem::current_path(before);
    EXPECT_TRUE(options.deletePms);
    EXPECT_EQ(options.pmDeletionDir.str(), "");
}

TEST_F(Options, MissingGroupOrDeletionFileAborts) {
    struct Case {
        std::string sw;
        int code;
        std::string line;
    } cases[] = {
        {"/G" + dir + "/NIX.TXT", 5, "5: Die Datei " + dir + "/NIX.TXT existiert nicht.\n"},
        {"/G", 5, "5: Die Datei  existiert nicht.\n"},
        {"/g" + dir, 5, "5: Die Datei " + dir + " existiert nicht.\n"},  // a folder
        {"/L" + dir + "/NIX.TXT", 18, "18: Die Datei " + dir + "/NIX.TXT existiert nicht.\n"},
        {"/L", 18, "18: Die Datei  existiert nicht.\n"},
    };
    // Missing files, an empty name and a folder all stop: /G with code 5, /L with 18, location 0,
    // and the console shows the coded message and the abort line.
    for (const Case& c : cases) {
        ResetRunState();
        console.clear();
        try {
            Parse({c.sw});
            ADD_FAILURE() << c.sw << ": no stop";
        } catch (const RunStop& stop) {
            EXPECT_EQ(stop.code, c.code) << c.sw;
            EXPECT_EQ(stop.location, 0) << c.sw;
            EXPECT_EQ(console, c.line + "Programm abgebrochen.\n") << c.sw;
        }
    }
}

TEST_F(Options, SecondParameterIsNeverASwitch) {
    // "/B-" in second place is the work file, so backups stay on, while "/R-" in third place is
    // read as a switch.
    BuildArgumentList({"KETTWERK.IDS", "/B-", "/R-"});
    ParseSwitches();
    EXPECT_TRUE(options.keepBackups);
    EXPECT_FALSE(options.writeReport);
}

TEST_F(Options, EnvironmentWordsFollowTheCommandLine) {
    struct Case {
        const char* kettwerk;  // nullptr = not set
        const char* kettwrk;
        std::vector<std::string> words;
    } cases[] = {
        {"  /P+  ", nullptr, {"/P+"}},
        {"/B- /R-", "/W-", {"/B-", "/R-"}},
        {"", "/W-  /S9", {"/W-", "/S9"}},
        {nullptr, " /W-", {"/W-"}},
        {nullptr, nullptr, {}},
        {"   ", "/W-", {}},  // blanks only: KETTWERK counts, gives nothing
        {"\"/G a b\"", nullptr, {"\"/G", "a", "b\""}},  // quotes mean nothing
    };
    // Each case sets or clears both variables; the words must follow the command-line entries
    // unchanged. KETTWRK is used only when KETTWERK is unset or empty, blanks alone still count as
    // set, and quotes are plain characters.
    for (const Case& c : cases) {
        if (c.kettwerk) ::setenv("KETTWERK", c.kettwerk, 1); else ::unsetenv("KETTWERK");
        if (c.kettwrk) ::setenv("KETTWRK", c.kettwrk, 1); else ::unsetenv("KETTWRK");
        BuildArgumentList({"IDS", "OUTFILE", "/XS"});
        std::vector<std::string> expected = {"IDS", "OUTFILE", "/XS"};
        expected.insert(expected.end(), c.words.begin(), c.words.end());
        EXPECT_EQ(Entries(), expected) << (c.kettwerk ? c.kettwerk : "(unset)");
    }
}

TEST_F(Options, EnvironmentSwitchOverridesCommandLine) {
    ::setenv("KETTWERK", "/S40 /TI", 1);
    // Environment words come after the command line, so /S40 and /TI win over /S10 and /TO.
    Parse({"/S10", "/TO"});
    EXPECT_EQ(options.diskMarginKb, 40);
    EXPECT_EQ(options.forcedDirection, 'I');
}

TEST_F(Options, ArgumentsAreCutAndCounted) {
    std::vector<std::string> params;
    for (int i = 1; i <= 25; ++i) params.push_back("A" + std::to_string(i));
    // A 200-character parameter must be cut to 127 characters in its entry.
    params[2] = std::string(200, 'x');
    ::setenv("KETTWERK", "/W-", 1);
    BuildArgumentList(params);
    // Only 20 of the 25 parameters are kept, and entry 0 stays empty.
    EXPECT_EQ(arguments.count, 20);
    EXPECT_EQ(arguments.entries[3].str(), std::string(127, 'x'));
    EXPECT_EQ(arguments.entries[20].str(), "A20");
    EXPECT_TRUE(arguments.entries[0].empty());
    // Parsing the capped list shows that the environment's /W- never arrived.
    ParseSwitches();
    EXPECT_TRUE(options.waitOnError);  // the environment's word found no room

    ResetRunState();
    std::string many;
    for (int i = 0; i < 30; ++i) many += "/B- ";
    ::setenv("KETTWERK", many.c_str(), 1);
    // Thirty environment words after two parameters still stop at 20 entries.
    BuildArgumentList({"IDS", "OUTFILE"});
    EXPECT_EQ(arguments.count, 20);
}

TEST_F(Options, Utf8ParametersBecomeCp850) {
    ::setenv("KETTWERK", "/Gm\xC3\xBCll", 1);
    // Command-line parameters and environment words both pass through the conversion; the third
    // parameter is not valid UTF-8.
    BuildArgumentList({"IDS", "k\xC3\xBCrzen", std::string("\xFF\xFE", 2)});
    EXPECT_EQ(arguments.entries[2].str(), "k\x81rzen");
    EXPECT_EQ(arguments.entries[3].str(), std::string("\xFF\xFE", 2));  // kept as is
    EXPECT_EQ(arguments.entries[4].str(), "/Gm\x81ll");
}

TEST_F(Options, ParameterDisplay) {
    std::string groups = Make("G.TXT");
    // /M9+ comes before /U+, so the upper-case line says yes, and /FR sets only the Re filter; the
    // display follows the last switch.
    Parse({"/P+", "/B-", "/M9+", "/U+", "/I300", "/S12", "/W-", "/FR", "/G" + groups});
    const std::string expected =
        "IDS-Datei: KETTWERK.IDS\n"
        "Zu bearbeitende Datei: OUTFILE\n"
        "Backups behalten: Nein\n"
        "Fido-IDs bereinigen: Ja\n"
        "#HEAD filtern: Nein\n"
        "Re: filtern: Ja\n"
        "Gruppennamen wandeln: Ja (" + groups + ")\n"
        "PMs in der MAUS l\x94schen: Nein\n"
        "Maximale IDs in IDS-Datei: 300\n"
        "MAUS-9-Emulation: Ja\n"
        "Externe Maus-IDs verwenden: Nein\n"
        "Internet-IDs immer gro\xE1geschrieben: Ja\n"
        "Arbeitsreport schreiben: Ja\n"
        "Zus\x84" "tzlicher Sicherheitsbuffer auf Festplatte: 12 KB\n"
        "Bei Fehlern warten: Nein\n"
        "Parameter anzeigen: Ja\n"
        "\n";
    EXPECT_EQ(console, expected);
}

TEST_F(Options, ParameterDisplayDefaults) {
    std::string deletionFile = Make("L.TXT");
    // /U+ without /M9+ is ignored and /I0 shows the no-truncation line; /XD puts the empty entry 0
    // and every entry ahead of the display.
    Parse({"/U+", "/I0", "/XD", "/L" + deletionFile});
    const std::string expected =
        "\n"
        "KETTWERK.IDS\n"
        "OUTFILE\n"
        "/U+\n"
        "/I0\n"
        "/XD\n"
        "/L" + deletionFile + "\n"
        "IDS-Datei: KETTWERK.IDS\n"
        "Zu bearbeitende Datei: OUTFILE\n"
        "Backups behalten: Ja\n"
        "Fido-IDs bereinigen: Ja\n"
        "#HEAD filtern: Nein\n"
        "Re: filtern: Nein\n"
        "Gruppennamen wandeln: Nein\n"
        "PMs in der MAUS l\x94schen: Ja (" + deletionFile + ")\n"
        "Maximale IDs in IDS-Datei: Keine automatische K\x81rzung\n"
        "MAUS-9-Emulation: Nein\n"
        "Externe Maus-IDs verwenden: Nein\n"
        "Internet-IDs immer gro\xE1geschrieben: Nein\n"
        "Arbeitsreport schreiben: Ja\n"
        "Zus\x84" "tzlicher Sicherheitsbuffer auf Festplatte: 5 KB\n"
        "Bei Fehlern warten: Ja\n"
        "Parameter anzeigen: Ja\n"
        "\n";
    EXPECT_EQ(console, expected);
}

TEST_F(Options, UsageText) {
    // Checks the first line, one line from the middle, the two closing lines after the empty line,
    // and twenty newlines in total.
    PrintUsage();
    EXPECT_EQ(console.substr(0, console.find('\n')),
              "1. Parameter: Datei mit den ID-Paaren (z.B. C:\\FRONTEND\\KETTWERK.IDS)");
    EXPECT_NE(console.find("\n        /P+    \x9A" "bergebene Parameter ausgeben; Default: /P- "
                           "(nicht ausgeben)\n"),
              std::string::npos);
    EXPECT_NE(console.find("\n\nEine Kopie des alten In- bzw. Outfiles und der KETTWERK.IDS-Datei "
                           "wird mit\nder Extension '.BAK' angelegt.\n"),
              std::string::npos);
    EXPECT_EQ(std::count(console.begin(), console.end(), '\n'), 20);
}

}  // namespace
}  // namespace kw
