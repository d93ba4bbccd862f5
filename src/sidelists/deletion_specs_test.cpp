/*
 * Tests for loading the /L deletion table, parsing its lines, finding entries and computing cutoff
 * dates. Each test starts from an empty DeletionTable and a clock fixed at 1996-05-10. The Load
 * helper writes the given bytes as LOESCH.DAT, clears the captured console and loads the file,
 * turning a stopped run into its exit code. Case tables pair inputs with the expected letter, day
 * count, filled-entry count or cutoff text.
 */
#include "sidelists/deletion_specs.h"

#include <gtest/gtest.h>

#include <string>

#include "control/abort.h"
#include "sidelists/sidelists_test_support.h"

namespace kw {
namespace {

// The malformed-line cases search the captured console for this text to show which stop ended the
// load.
const std::string kMalformed = "19: Fehlerhafter Aufbau der L\x94schdaten-Datei.";

void FixClock(int year, int month, int day) {
    // The lambda captures by value, so it stays valid after FixClock returns; the hour is fixed
    // because ComputeCutoffs reads only year, month and day.
    platform::SetClock([=] { return platform::DateTime{year, month, day, 12, 0, 0}; });
}

class DeletionSpecs : public test::ScratchFolderTest {
protected:
    void SetUp() override {
        ScratchFolderTest::SetUp();
        // Emptied here and in TearDown, so entries left by another test are never counted as
        // filled.
        DeletionTable = {};
        FixClock(1996, 5, 10);
    }
    void TearDown() override {
        DeletionTable = {};
        ScratchFolderTest::TearDown();
    }
    // Writes the bytes as the /L file and loads it; returns the code of a stop, or 0.
    int Load(const std::string& bytes) {
        test::WriteBytes(PathOf("LOESCH.DAT"), bytes);
        // Cleared so that the search for kMalformed sees only this load's output.
        console.clear();
        try {
            LoadDeletionSpecs(PathOf("LOESCH.DAT"));
        } catch (const RunStop& stop) {
            return stop.code;
        }
        return 0;
    }
    int Filled() const {
        int n = 0;
        while (n < kDeletionSpecs && DeletionTable[static_cast<std::size_t>(n)].Letter != 0) ++n;
        return n;
    }
};

TEST_F(DeletionSpecs, LineForms) {
    struct Case {
        std::string line;
        char letter;  // 0: the line is malformed
        int days;
    };
    // Parsing traces: for "X) := 7" no "(" is found, t stays the whole line, t[1] is ')' and " 7"
    // after ":=" is read; for "Liste (alt) (A):=5" t becomes "alt) (A):=5", t[1] is 'l', another
    // "(" exists, so t becomes "A):=5" and the loop ends.
    const Case cases[] = {
        {"(P):=30", 'P', 30},
        {"(p):=30", 'P', 30},                        // letter upper-cased
        {"Private Mitteilungen (P) := 30", 'P', 30},
        {"X) := 7", 'X', 7},                         // no "(" before the letter
        {"Liste (alt) (A):=5", 'A', 5},              // "(alt" is passed over
        {"((B):=2", 'B', 2},
        {"(P):=  -4", 'P', -4},                      // blanks and a sign
        {"(P):=$1F", 'P', 31},                       // hexadecimal
        {"(P)30", 0, 0},                             // no ":=": ")30" is read, and fails
        {"(P):=30 Tage", 0, 0},                      // text after the number
        {"(P)=30", 0, 0},
        {"PM 30", 0, 0},                             // no parenthesis at all
        {"", 0, 0},                                  // empty line
        {"(", 0, 0},
        {"()", 0, 0},
        {"(PM):=30", 0, 0},                          // two characters in parentheses
        {"(P):=", 0, 0},
        {"(P):=30 ", 0, 0},                          // trailing blank
        {"(P):=2147483648", 0, 0},                   // outside 32 bits
    };
    for (const auto& c : cases) {
        int code = Load(c.line + "\r\n");
        if (c.letter == 0) {
            EXPECT_EQ(code, 19) << c.line;
            EXPECT_NE(console.find(kMalformed), std::string::npos) << c.line;
            continue;
        }
        ASSERT_EQ(code, 0) << c.line;
        EXPECT_EQ(DeletionTable[0].Letter, c.letter) << c.line;
        EXPECT_EQ(DeletionTable[0].Days, c.days) << c.line;
        // A one-line file fills exactly one entry; the next stays free.
        EXPECT_EQ(DeletionTable[1].Letter, 0) << c.line;
    }
}

TEST_F(DeletionSpecs, FileForms) {
    struct Case {
        const char* what;
        std::string bytes;
        int code;
        int filled;
    };
    const Case cases[] = {
        {"one line with line end", "(P):=30\r\n", 0, 1},
        {"one line without line end", "(P):=30", 0, 1},
        {"CR alone", "(P):=30\r(A):=5\r", 0, 2},
        {"1A hex ends the file", "(P):=30\r\n\x1A" "garbage\r\n", 0, 1},
        {"1A hex right after the text", "(P):=30\x1A", 0, 1},
        {"empty file", "", 0, 0},
        {"trailing empty line", "(P):=30\r\n\r\n", 19, 1},
        {"empty line between", "(P):=30\r\n\r\n(A):=5\r\n", 19, 1},
        {"LF alone belongs to the line", "(P):=30\n(A):=5\n", 19, 1},
        {"three lines", "(P):=30\r\n(A):=5\r\n(B):=1\r\n", 0, 3},
    };
    for (const auto& c : cases) {
        DeletionTable = {};
        // For stopped loads the filled count is not checked, because the table is left part-way
        // filled.
        EXPECT_EQ(Load(c.bytes), c.code) << c.what;
        if (c.code == 0) {
            EXPECT_EQ(Filled(), c.filled) << c.what;
        }
    }
}

TEST_F(DeletionSpecs, TwentyLinesFillTheTableAndMoreAreAnInternalFailure) {
    const std::string letters = "ABCDEFGHIJKLMNOPQRSTU";
    std::string twenty;
    // Only the first 20 letters are used; 'U' is kept for the 21st line.
    for (int i = 0; i < 20; ++i) twenty += std::string("(") + letters[static_cast<std::size_t>(i)] + "):=" + std::to_string(i) + "\r\n";
    ASSERT_EQ(Load(twenty), 0);
    EXPECT_EQ(Filled(), 20);
    ASSERT_NE(FindDeletionSpec('T'), nullptr);
    EXPECT_EQ(FindDeletionSpec('T')->Days, 19);
    EXPECT_EQ(FindDeletionSpec('U'), nullptr);

    // The 21st line makes n exceed kDeletionSpecs before it is parsed, so the stop is
    // kIndexOutOfRange, not 19.
    test::WriteBytes(PathOf("LOESCH.DAT"), twenty + "(U):=20\r\n");
    try {
        LoadDeletionSpecs(PathOf("LOESCH.DAT"));
        FAIL() << "no stop";
    } catch (const RunStop& stop) {
        EXPECT_EQ(stop.code, kIndexOutOfRange);
        EXPECT_NE(stop.location, 0);
    }
}

TEST_F(DeletionSpecs, ReloadClearsTheCountersAndTheOldEntries) {
    ASSERT_EQ(Load("(P):=30\r\n(A):=5\r\n(B):=1\r\n"), 0);
    // Nonzero counters show that a reload resets each entry to DeletionSpec{} before parsing.
    DeletionTable[0].Seen = 4;
    DeletionTable[0].Deleted = 2;
    ASSERT_EQ(Load("(Q):=9\r\n"), 0);
    EXPECT_EQ(DeletionTable[0].Letter, 'Q');
    EXPECT_EQ(DeletionTable[0].Seen, 0);
    EXPECT_EQ(DeletionTable[0].Deleted, 0);
    EXPECT_EQ(Filled(), 1);
    EXPECT_EQ(FindDeletionSpec('A'), nullptr);
}

TEST_F(DeletionSpecs, FindDeletionSpec) {
    ASSERT_EQ(Load("(P):=30\r\n(A):=5\r\n(P):=99\r\n"), 0);
    ASSERT_NE(FindDeletionSpec('P'), nullptr);
    EXPECT_EQ(FindDeletionSpec('P'), &DeletionTable[0]);  // the earlier of two
    EXPECT_EQ(FindDeletionSpec('A'), &DeletionTable[1]);
    EXPECT_EQ(FindDeletionSpec('p'), nullptr);              // exact comparison
    EXPECT_EQ(FindDeletionSpec('Z'), nullptr);
    EXPECT_EQ(FindDeletionSpec(0), nullptr);
    // Entries behind the first free one are not searched.
    DeletionTable[5].Letter = 'Z';
    EXPECT_EQ(FindDeletionSpec('Z'), nullptr);
}

TEST_F(DeletionSpecs, Cutoffs) {
    struct Case {
        int year, month, day, days;
        std::string cutoff;
    };
    // Trace of the first case: today = 2*372 + 4*31 + 10 = 878, k = 878 - 10 = 868, and since 10
    // >= 10 in May k becomes 867; 867/372 = 2 gives 1996, 867%372 = 123, 123/31 = 3 gives month
    // 04, 123%31 = 30 gives day 30. With 40 days k = 837 and 837%372 = 93, which leaves day 00.
    const Case cases[] = {
        {1996, 5, 10, 10, "19960430"},
        {1996, 5, 10, 0, "19960510"},
        {1996, 5, 10, 40, "19960400"},   // one correction only, however far back
        {1996, 5, 10, 9, "19960501"},    // within the month: no correction
        {1996, 6, 15, 15, "19960600"},
        {1996, 3, 5, 10, "19960223"},
        {1996, 3, 5, 4, "19960301"},     // March, within the month
        {1996, 7, 1, 1, "19960630"},
        {1996, 12, 24, 30, "19961124"},
        {1996, 1, 5, 10, "19951226"},    // back into the year before
        {1994, 1, 1, 0, "19940101"},
        {1996, 5, 10, -5, "19960515"},   // a negative limit lies in the future
    };
    for (const auto& c : cases) {
        FixClock(c.year, c.month, c.day);
        DeletionTable = {};
        DeletionTable[0].Letter = 'P';
        DeletionTable[0].Days = c.days;
        ComputeCutoffs();
        EXPECT_EQ(DeletionTable[0].Cutoff.str(), c.cutoff)
            << c.year << "-" << c.month << "-" << c.day << " minus " << c.days;
    }
}

TEST_F(DeletionSpecs, LoadComputesTheCutoffsOfEveryFilledEntry) {
    FixClock(1996, 5, 10);
    // Three filled entries get cutoffs; ComputeCutoffs skips the free fourth entry, so its Cutoff
    // stays empty.
    ASSERT_EQ(Load("(P):=10\r\n(A):=0\r\n(B):=40\r\n"), 0);
    EXPECT_EQ(DeletionTable[0].Cutoff.str(), "19960430");
    EXPECT_EQ(DeletionTable[1].Cutoff.str(), "19960510");
    EXPECT_EQ(DeletionTable[2].Cutoff.str(), "19960400");
    EXPECT_EQ(DeletionTable[3].Cutoff.str(), "");  // free entry
}

TEST_F(DeletionSpecs, ExtremeDayCountsDoNotOverflow) {
    DeletionTable[0].Letter = 'P';
    // today - Days is computed in 64 bits, so even these extremes stay in range; only the length
    // of the resulting text is checked.
    DeletionTable[0].Days = INT32_MIN;
    DeletionTable[1].Letter = 'A';
    DeletionTable[1].Days = INT32_MAX;
    ComputeCutoffs();  // must not be undefined behaviour (checked under UBSan)
    EXPECT_LE(DeletionTable[0].Cutoff.size(), 8u);
    EXPECT_LE(DeletionTable[1].Cutoff.size(), 8u);
}

}  // namespace
}  // namespace kw
