/*
 * Checks the exported parts of the main sequence and whole runs of RunKettwerk. PauseSeconds runs
 * against a fake clock installed with platform::SetClock, DecideDirection and MemoryReport write
 * into a captured console string, and the Sequence fixture runs the program inside a fresh
 * temporary folder that is also the working directory. Each fixture restores the clock, the
 * console capture, the working folder or the run state in TearDown so cases do not leak into each
 * other.
 */
#include "control/main_sequence.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "control/abort.h"
#include "control/run_state.h"
#include "iddb/memory_pressure.h"
#include "platform/platform.h"

namespace kw {
namespace {

namespace fs = std::filesystem;

TEST(WarningLines, FitTheirTableAndNameTheContact) {
    // Every warning line must fit 80 characters and the last one must contain the contact.
    for (const char* line : kWarningLines) EXPECT_LE(std::string(line).size(), 80u) << line;
    EXPECT_NE(std::string(kWarningLines[2]).find(kMaintainerContact), std::string::npos);
}

class Pause : public ::testing::Test {
protected:
    void TearDown() override { platform::SetClock(nullptr); }
    // A clock read four times a second from the given start; returns the
    // last time handed out.
    int readings = 0;
    platform::DateTime last{};
    // Each reading bumps readings, and the second advances once every four readings, wrapping at
    // 86400: start 86398 after eight readings gives 0, i.e. 00:00:00. last keeps the final value
    // handed out.
    void ClockFrom(int hour, int minute, int second) {
        readings = 0;
        int start = hour * 3600 + minute * 60 + second;
        platform::SetClock([this, start] {
            int s = (start + readings++ / 4) % 86400;
            last = platform::DateTime{2024, 1, 1, s / 3600, s / 60 % 60, s % 60};
            return last;
        });
    }
};

// Return needs a count above start + 5, so the first reading of 12:00:06 ends the wait.
TEST_F(Pause, EndsWhenTheCountPassesStartPlusN) {
    ClockFrom(12, 0, 0);
    PauseSeconds(5);
    EXPECT_EQ(last.hour, 12);
    EXPECT_EQ(last.minute, 0);
    EXPECT_EQ(last.second, 6);
}

// Start 86398 is shifted to -2 when the count wraps to 0; the wait ends at the first count above
// 3.
TEST_F(Pause, RunsOnOverMidnight) {
    ClockFrom(23, 59, 58);
    PauseSeconds(5);
    EXPECT_EQ(last.hour, 0);
    EXPECT_EQ(last.minute, 0);
    EXPECT_EQ(last.second, 4);
}

// Even n = 0 waits until the count changes, here into the next minute.
TEST_F(Pause, ZeroSecondsWaitsForTheNextSecond) {
    ClockFrom(8, 30, 59);
    PauseSeconds(0);
    EXPECT_EQ(last.minute, 31);
    EXPECT_EQ(last.second, 0);
}

class DirectionDecision : public ::testing::Test {
protected:
    std::string console;
    // Abort writes its message to the console, which is captured here so the cases can check it.
    void SetUp() override {
        ResetRunState();
        platform::CaptureConsole(&console);
    }
    void TearDown() override { platform::CaptureConsole(nullptr); }
};

TEST_F(DirectionDecision, NameWinsOverForcedDirection) {
    // The name decides first and /T only when the name is neither; extension and folders are
    // stripped, and a name with extra characters such as OUTFILE1 does not match.
    struct Case {
        const char* work;
        char forced;
        kw::Direction expected;
    } cases[] = {
        {"C:\\FRONTEND\\OUTFILE.TXT", 'N', kw::Direction::Outfile},
        {"outfile", 'N', kw::Direction::Outfile},
        {"Infile.dat", 'N', kw::Direction::Infile},
        {"box/infile.txt", 'O', kw::Direction::Infile},
        {"INFILE.TXT", 'O', kw::Direction::Infile},
        {"C:\\FRONTEND\\WORK.TXT", 'O', kw::Direction::Outfile},
        {"C:\\FRONTEND\\WORK.TXT", 'I', kw::Direction::Infile},
        {"OUTFILE1.TXT", 'I', kw::Direction::Infile},
        {"outfile.d/work", 'O', kw::Direction::Outfile},
        {"outfile.d/INFILE", 'N', kw::Direction::Infile},
        {"in.file/outfile.txt.bak", 'I', kw::Direction::Infile},
    };
    for (const auto& c : cases) {
        ResetRunState();
        options.forcedDirection = c.forced;
        DecideDirection(c.work);
        EXPECT_EQ(run.direction, c.expected) << c.work << " /T" << c.forced;
    }
}

TEST_F(DirectionDecision, UndecidedStopsWithCode3) {
    // Each undecided name, the empty one included, stops with code 3, prints the coded message and
    // the abort line, and leaves the direction Undecided.
    for (const char* work : {"WORK.TXT", "OUTFILE1.TXT", "OUTFILE.TXT/x", "outfile\\infilex", ""}) {
        ResetRunState();
        console.clear();
        try {
            DecideDirection(work);
            ADD_FAILURE() << work << ": no stop";
        } catch (const RunStop& stop) {
            EXPECT_EQ(stop.code, 3);
            EXPECT_EQ(console,
                      "3: Weder INFILE noch OUTFILE soll bearbeitet werden?!? Bitte 2. Parameter "
                      "korrekt\nangeben.\nProgramm abgebrochen.\n");
        }
        EXPECT_EQ(run.direction, kw::Direction::Undecided);
    }
}

TEST_F(DirectionDecision, MemoryReportLine) {
    MemoryReport("loadids");
    ASSERT_EQ(console.rfind("Speicher nach loadids: ", 0), 0u) << console;
    // 23 is the length of the fixed prefix; the rest must be two positive numbers separated by one
    // blank.
    std::string rest = console.substr(23);
    ASSERT_EQ(rest.back(), '\n');
    std::size_t blank = rest.find(' ');
    ASSERT_NE(blank, std::string::npos);
    EXPECT_GT(std::stoll(rest.substr(0, blank)), 0);
    EXPECT_GT(std::stoll(rest.substr(blank + 1)), 0);
}

// The whole program in this process, in a scratch folder.
class Sequence : public ::testing::Test {
protected:
    std::string console;
    std::string dir;
    fs::path before;
    // Both environment variables are cleared so no extra switches enter the argument list; the
    // working folder moves to a new temporary folder so relative files land there.
    void SetUp() override {
        ::unsetenv("KETTWERK");
        ::unsetenv("KETTWRK");
        char tmpl[] = "/tmp/kw-seq-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
        before = fs::current_path();
        fs::current_path(dir);
        platform::CaptureConsole(&console);
    }
    void TearDown() override {
        platform::CaptureConsole(nullptr);
        fs::current_path(before);
        fs::remove_all(dir);
        ResetRunState();
    }
    static std::string Banner() {
        // The banner as Banner prints it: empty line, title followed by the version text, second
        // line, empty line.
        return std::string("\n") + kBannerTitle + "V1.68 OS/2\n" + kBannerSecond + "\n\n";
    }
};

TEST_F(Sequence, UsageEndsWithCodeZero) {
    // Too few parameters or a help marker first: code 0, banner then usage, and no error file
    // because code 0 writes no report.
    for (auto params : {std::vector<std::string>{}, {"KETTWERK.IDS"}, {"/?", "OUTFILE"},
                        {"?", "OUTFILE"}}) {
        console.clear();
        EXPECT_EQ(RunKettwerk(params), 0);
        EXPECT_EQ(console.rfind(Banner() + "1. Parameter: ", 0), 0u) << console;
        EXPECT_NE(console.find("der Extension '.BAK' angelegt.\n"), std::string::npos);
    }
    EXPECT_FALSE(fs::exists("KETTWERK.ERR"));
}

TEST_F(Sequence, BannerLineKeepsTheVersionRightAfterTheTitle) {
    std::string title = kBannerTitle;
    ASSERT_FALSE(title.empty());
    EXPECT_EQ(title.back(), ' ');
    EXPECT_NE(title[title.size() - 2], ' ');
}

TEST_F(Sequence, UndecidedDirectionStopsBeforeAnyFileIsTouched) {
    // The direction check comes before the work file is opened or copied, so no .BAK appears,
    // while the stop itself leaves KETTWERK.ERR and the errorlevel line.
    std::ofstream("WORK.TXT") << "data";
    EXPECT_EQ(RunKettwerk({"KETTWERK.IDS", "WORK.TXT", "/W-"}), 3);
    EXPECT_NE(console.find("3: Weder INFILE"), std::string::npos);
    EXPECT_NE(console.find("Errorlevel: 3 (Bitte aufschreiben!)"), std::string::npos);
    EXPECT_TRUE(fs::exists("WORK.TXT"));
    EXPECT_FALSE(fs::exists("WORK.BAK"));
    EXPECT_TRUE(fs::exists("KETTWERK.ERR"));
}

TEST_F(Sequence, MissingWorkFileNamesTheDirection) {
    // The open failure names the direction, taken from the name in the first call and from /TI in
    // the second.
    EXPECT_EQ(RunKettwerk({"KETTWERK.IDS", "OUTFILE.TXT", "/W-"}), 1);
    EXPECT_NE(console.find("1: \nFehler beim \x99" "ffnen des Outfiles.\nProgramm abgebrochen.\n"),
              std::string::npos);
    console.clear();
    EXPECT_EQ(RunKettwerk({"KETTWERK.IDS", "WORK.TXT", "/TI", "/W-"}), 1);
    EXPECT_NE(console.find("1: \nFehler beim \x99" "ffnen des Infiles.\n"), std::string::npos);
}

TEST_F(Sequence, PairLimitStartsFromTheSwitch) {
    // WORK.TXT without /T stops with code 3, yet MaxPairs already holds the /I value.
    EXPECT_EQ(RunKettwerk({"KETTWERK.IDS", "WORK.TXT", "/I77", "/W-"}), 3);
    EXPECT_EQ(MaxPairs, 77);
}

}  // namespace
}  // namespace kw
