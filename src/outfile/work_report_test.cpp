/*
 * Tests the work report in two ways. A table test gives ElapsedTimeLine start and end times and
 * compares the exact line, including the hour roll-over and a span just under an hour. A fixture
 * writes the whole report to a file in a scratch folder, splits it at CR LF and compares the list
 * of lines. SetUp clears the global run state and the Outfile counters and fixes the clock at
 * minute 30, second 0, with the run's start at the same moment. The time line therefore reads
 * "Nullkommanix" unless a case moves the start. Free memory differs between machines, so the
 * memory line is checked only for its shape and then replaced by "MEM".
 */
#include "outfile/work_report.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "control/main_sequence.h"
#include "control/run_state.h"
#include "control/work_file.h"
#include "iddb/id_store.h"
#include "outfile/outfile_driver.h"
#include "platform/platform.h"

namespace kw {
namespace {

TEST(ElapsedTimeLineTest, ByElapsedTime) {
    struct Row {
        int m0, s0, m1, s1;
        const char* line;
    } rows[] = {
        {10, 5, 10, 5, ":! Und das alles in Nullkommanix."},
        {10, 5, 10, 6, ":! Und das alles in nur 1 Sekunde."},
        {10, 5, 10, 7, ":! Und das alles in 2 Sekunden."},
        {10, 5, 11, 4, ":! Und das alles in 59 Sekunden."},
        {10, 5, 11, 5, ":! Und das alles in 1:00 Minuten."},
        {10, 0, 12, 5, ":! Und das alles in 2:05 Minuten."},
        {59, 50, 0, 5, ":! Und das alles in 15 Sekunden."},   // 12:59:50 to 13:00:05
        {30, 50, 30, 40, ":! Und das alles in 59:50 Minuten."},  // just under an hour
    };
    // The stream message names the failing row by its start and end times, because every row runs
    // inside the same test.
    for (const Row& r : rows)
        EXPECT_EQ(ElapsedTimeLine(r.m0, r.s0, r.m1, r.s1).str(), r.line)
            << r.m0 << ":" << r.s0 << " - " << r.m1 << ":" << r.s1;
}

class WorkReportTest : public ::testing::Test {
protected:
    std::filesystem::path dir;
    // The run state is reset before the direction is set, and the counters are cleared before the
    // start time is set. Assigning a fresh OutfileCounters would otherwise wipe the start minute
    // and second.
    void SetUp() override {
        ResetRunState();
        run.direction = Direction::Outfile;
        Reset();
        outfileCounters = OutfileCounters{};
        char tmpl[] = "/tmp/kw-report-XXXXXX";
        dir = ::mkdtemp(tmpl);
        // The fixed clock at 18:30:00 matches the start 30:00 set below, so every case starts with
        // an elapsed time of zero.
        platform::SetClock([] { return platform::DateTime{1996, 5, 12, 18, 30, 0}; });
        outfileCounters.startMinute = 30;
        outfileCounters.startSecond = 0;
    }
    void TearDown() override {
        platform::SetClock({});
        Reset();
        std::filesystem::remove_all(dir);
    }
    // The report's lines; the memory line is given as "MEM".
    std::vector<std::string> Report() {
        std::string file = (dir / "report.txt").string();
        // WriteWorkReport writes through workFiles.fresh. Close hands over the gathered bytes, so
        // the file has to be closed before it is read back.
        workFiles.fresh = platform::CreateFile(file);
        WriteWorkReport();
        platform::Close(workFiles.fresh);
        std::ifstream in(file, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<std::string> lines;
        std::size_t p = 0;
        // A trailing piece with no CR LF fails the expectation and ends the loop; it is not added
        // as a line.
        while (p < bytes.size()) {
            std::size_t e = bytes.find("\r\n", p);
            EXPECT_NE(e, std::string::npos) << "every line ends with CR LF";
            if (e == std::string::npos) break;
            std::string line = bytes.substr(p, e - p);
            // The numbers in the memory line depend on the machine, so only the " (" separator and
            // the closing ")" are checked before the line becomes "MEM".
            if (line.rfind(":! freier Speicher: ", 0) == 0) {
                EXPECT_NE(line.find(" ("), std::string::npos);
                EXPECT_EQ(line.back(), ')');
                line = "MEM";
            }
            lines.push_back(line);
            p = e + 2;
        }
        return lines;
    }
    // Adds n pairs whose keys and values are built from the index, e.g. "A0@XY" with "m0@h", so no
    // two pairs repeat.
    static void StorePairs(int n) {
        for (int i = 0; i < n; ++i) AddPair("A" + std::to_string(i) + "@XY", "m" + std::to_string(i) + "@h");
    }
};

TEST_F(WorkReportTest, PlainRun) {
    StorePairs(57);
    // NewPairs is set to zero after the pairs are stored, so the 57 pairs appear only in the total
    // and the new-pairs part reads "Keine neuen IDs".
    idStore.NewPairs = 0;
    std::vector<std::string> want = {
        ":!",
        ":! KETTWERK V1.68 OS/2",
        ":! Keine neuen IDs gefunden. Insgesamt sind 57 IDs bekannt.",
        ":! Keine Verkettungen erstellt.",
        ":! Und das alles in Nullkommanix.",
        ":!",
        "MEM",
        ":!",
    };
    EXPECT_EQ(Report(), want);
}

TEST_F(WorkReportTest, LinesBySwitchesAndCounts) {
    struct Case {
        const char* name;
        void (*prepare)();
        std::vector<std::string> want;
    };
    const std::vector<Case> cases = {
        {"two new pairs, one chain",
         [] {
             StorePairs(59);
             idStore.NewPairs = 2;
             outfileCounters.chainsCreated = 1;
         },
         {":!", ":! KETTWERK V1.68 OS/2", ":! 2 neue IDs gefunden. Insgesamt sind 59 IDs bekannt.",
          ":! 1 Verkettung erstellt.", ":! Und das alles in Nullkommanix.", ":!", "MEM", ":!"}},
        {"one new pair in a store of one, many chains",
         [] {
             StorePairs(1);
             idStore.NewPairs = 1;
             outfileCounters.chainsCreated = 12;
         },
         {":!", ":! KETTWERK V1.68 OS/2", ":! 1 neue ID gefunden. Insgesamt sind 1 IDs bekannt.",
          ":! 12 Verkettungen erstellt.", ":! Und das alles in Nullkommanix.", ":!", "MEM", ":!"}},
        {"/M9+ has no chain line, /XV then nothing either",
         [] {
             // With maus9 set, reportUnchained has no effect, and the three created chains are not
             // reported either.
             options.maus9 = true;
             options.reportUnchained = true;
             outfileCounters.chainsCreated = 3;
         },
         {":!", ":! KETTWERK V1.68 OS/2", ":! Keine neuen IDs gefunden. Insgesamt sind 0 IDs bekannt.",
          ":! Und das alles in Nullkommanix.", ":!", "MEM", ":!"}},
        {"/XV counts the chains not made",
         [] {
             // The not-created line always uses the plural wording, so a count of 1 gives "1
             // Verkettungen nicht erstellt."
             options.reportUnchained = true;
             outfileCounters.chainsNotCreated = 1;
         },
         {":!", ":! KETTWERK V1.68 OS/2", ":! Keine neuen IDs gefunden. Insgesamt sind 0 IDs bekannt.",
          ":! Keine Verkettungen erstellt.", ":! 1 Verkettungen nicht erstellt.",
          ":! Und das alles in Nullkommanix.", ":!", "MEM", ":!"}},
        {"/FR without prefixes",
         [] { options.filterRe = true; },
         {":!", ":! KETTWERK V1.68 OS/2", ":! Keine neuen IDs gefunden. Insgesamt sind 0 IDs bekannt.",
          ":! Keine Verkettungen erstellt.", ":! Keine \"re:\" gefiltert.",
          ":! Und das alles in Nullkommanix.", ":!", "MEM", ":!"}},
        {"/FR with one prefix",
         [] {
             options.filterRe = true;
             run.reFiltered = 1;
         },
         {":!", ":! KETTWERK V1.68 OS/2", ":! Keine neuen IDs gefunden. Insgesamt sind 0 IDs bekannt.",
          ":! Keine Verkettungen erstellt.", ":! 1 \"re:\" gefiltert.",
          ":! Und das alles in Nullkommanix.", ":!", "MEM", ":!"}},
        {"/X: lead line, :-) and a time of seconds",
         [] {
             // A start of 29:58 against the clock's 30:00 gives 2 seconds. The lead line ":" comes
             // before everything else, and the greeting follows the final ":!".
             options.reportLeadLine = true;
             options.niceDay = true;
             outfileCounters.startMinute = 29;
             outfileCounters.startSecond = 58;
         },
         {":", ":!", ":! KETTWERK V1.68 OS/2", ":! Keine neuen IDs gefunden. Insgesamt sind 0 IDs bekannt.",
          ":! Keine Verkettungen erstellt.", ":! Und das alles in 2 Sekunden.", ":!", "MEM", ":!",
          ":! Have a nice day! :-)", ":!"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases run inside one test, so TearDown followed by SetUp gives each case fresh
        // global state, a new scratch folder and cleared options.
        TearDown();
        SetUp();
        c.prepare();
        EXPECT_EQ(Report(), c.want);
    }
}

TEST_F(WorkReportTest, UnknownInformationAddsTheWarning) {
    run.unknownInformation = true;
    std::vector<std::string> want = {
        ":!", ":! KETTWERK V1.68 OS/2", ":! Keine neuen IDs gefunden. Insgesamt sind 0 IDs bekannt.",
        ":! Keine Verkettungen erstellt.", ":! Und das alles in Nullkommanix.", ":!", "MEM", ":!",
        std::string(":! ") + kWarningLines[0], std::string(":! ") + kWarningLines[1],
        std::string(":! ") + kWarningLines[2], ":!"};
    EXPECT_EQ(Report(), want);
    // Comparing one warning line with its literal text keeps the test from passing just because
    // the report and the expectation both read the same table.
    EXPECT_EQ(std::string(kWarningLines[0]), "ACHTUNG: Im Outfile kamen unbekannte Informationen vor, die zwar nicht");
}

}  // namespace
}  // namespace kw
