/*
 * Tests the LOG-block conversion through ConvertLog from the test support, which is given a "#LOG"
 * block joined with CR LF and closed by a "#" line, and whose output is compared with the expected
 * block. Setup functions fill the group-name table, the ID pairs, the ELN entries and the
 * switches; each case runs between a fresh TearDown and SetUp, so nothing carries over between
 * cases. Other tests cover the stop with code 11, the version test of IsNewMaus, lines that lie
 * across the window end, and blocks spanning several windows.
 */
#include "outfile/log_block.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "idforms/maus_ids.h"
#include "outfile/outfile_test_support.h"

namespace kw::test {
namespace {

const std::string kSuffix(kMausNetDomainSuffix);
// The older-box cases expect this ID whenever the key k1 selects its ELN entry "960512" as the
// source of the prefix.
const std::string kFromEln = "960512.a77@xy" + kSuffix;  // A77@XY with the ELN prefix 960512

// Rule A matches the second name of a pair, the one the box writes, and writes the first; so
// "de.talk" becomes "MAUS.TALK". The "G-DE.TALK" case shows the match ignores case.
void GroupTable() {
    options.convertGroups = true;
    GroupNameTable.push_back({"MAUS.TALK", "de.talk"});
    GroupNameTable.push_back({"MAUS.MISC", "de.misc"});
}
// Rule B needs only maus9. "P1@XY" has a pair and is rewritten; "P2@XY" has none and stays.
void Maus9() {
    options.maus9 = true;
    AddPair("P1@XY", "pm1@host.de");
}
// Sets both switches that rules C and D need. "A78@XY" is the known duplicate in the store. k1 and
// k3 have ELN entries but k2 has none, so after ":#k2" the store must supply the ID. NewPairs is
// reset so checks count only pairs the conversion adds.
void Box(BoxProgram program, const char* version) {
    options.maus9 = true;
    options.externalMausIds = true;
    run.boxProgram = program;
    run.boxVersion = version;
    AddPair("A78@XY", "dup@host.de");
    AddEln("k1", "960512");
    AddEln("k3", "970101");
    idStore.NewPairs = 0;
}
void NewBox() { Box(BoxProgram::Maus, "7.94a"); }
void OldBox() { Box(BoxProgram::Maus, "7.93"); }
void QuarkBox() { Box(BoxProgram::Quark, "8.00"); }
// Fills every table, then resets the switches to their defaults; the data stay, and the test
// expects no rule to fire.
void AllButSwitches() {
    GroupTable();
    Maus9();
    NewBox();
    options = RunOptions{};
}

// False for a key without an ELN entry, since slot 0 means none.
bool Released(const char* key) {
    int slot = FindEln(key);
    return slot != 0 && ElnTable[static_cast<std::size_t>(slot)].Free;
}

// FindInternetId returns the ID in angle brackets, hence the added "<" and ">".
void ExpectPair(const char* mausId, const std::string& internetId) {
    EXPECT_EQ(FindInternetId(mausId).str(), "<" + internetId + ">") << mausId;
}

// Lines in `in` and `out` carry no CR LF; CrLf adds it. `check` may be null.
struct LogCase {
    const char* name;
    void (*setup)();
    std::vector<std::string> in;
    std::vector<std::string> out;
    void (*check)();
};

const std::vector<LogCase>& Cases() {
    // Built once and shared by every run of the loop below.
    static const std::vector<LogCase> cases = {
        {"without switches the block is copied as it is", AllButSwitches,
         {":\"G+de.talk\"", ":#P1@XY", ":#k1", ":=A77@XY", ":?=abc@host.de", ":?Dupe zu #A78@XY", ": Text"},
         {":\"G+de.talk\"", ":#P1@XY", ":#k1", ":=A77@XY", ":?=abc@host.de", ":?Dupe zu #A78@XY", ": Text"},
         [] { EXPECT_EQ(idStore.NewPairs, 0); }},
        {"group lines of every form", GroupTable,
         {":\"G+de.talk\"", ":\"G-DE.TALK\"", ":\"GAde.talk\"", ":\"GLde.misc\"", ":\"GQLde.talk\"",
          ":\"GQMde.talk\"", ":\"GUuser<de.talk\"", ":\"GUuser>de.talk\"", ":\"GBde.talk=12 neu\"",
          ":\"GCde.talk=\"", ":\"GNde.talk=x.y\"", ":\"GFde.talk=de.misc\"", ":\"GNde.talk=\""},
         {":\"G+MAUS.TALK\"", ":\"G-MAUS.TALK\"", ":\"GAMAUS.TALK\"", ":\"GLMAUS.MISC\"", ":\"GQLMAUS.TALK\"",
          ":\"GQMMAUS.TALK\"", ":\"GUuser<MAUS.TALK\"", ":\"GUuser>MAUS.TALK\"", ":\"GBMAUS.TALK=12 neu\"",
          ":\"GCMAUS.TALK=\"", ":\"GNMAUS.TALK=x.y\"", ":\"GFMAUS.TALK=MAUS.MISC\"", ":\"GNMAUS.TALK=\""},
         nullptr},
        {"group lines that stay", GroupTable,
         {":\"G+unbekannt\"", ":\"GQXde.talk\"", ":\"GUde.talk\"", ":\"GBde.talk\"", ":\"GNx.y=de.talk\"",
          ":\"GN=de.talk\"", ":\"GXde.talk\"", ":\"G+\"", ":\"G+", ":\"G", ": \"G+de.talk\""},
         {":\"G+unbekannt\"", ":\"GQXde.talk\"", ":\"GUde.talk\"", ":\"GBde.talk\"", ":\"GNx.y=de.talk\"",
          ":\"GN=de.talk\"", ":\"GXde.talk\"", ":\"G+\"", ":\"G+", ":\"G", ": \"G+de.talk\""},
         nullptr},
        {"/G with an empty table changes nothing", [] { options.convertGroups = true; },
         {":\"G+de.talk\""}, {":\"G+de.talk\""}, nullptr},
        {"private-mail lines with /M9+", Maus9,
         {":#P1@XY", ":#P2@XY", ":Text"},
         {":#pm1@host.de", ":#P2@XY", ":Text"}, nullptr},
        {"new box: confirmation and the next line become one", NewBox,
         {":#k1", ":=A77@XY", ":?=abc@host.de", ":Ende"},
         {":#k1", ":=abc@host.de", ":Ende"},
         [] {
             // The line after the confirmation loses its first three characters (":?="), and the
             // two lines merge into one. That adds one pair and releases k1, the last key met.
             ExpectPair("A77@XY", "abc@host.de");
             EXPECT_EQ(idStore.NewPairs, 1);
             EXPECT_TRUE(Released("k1"));
             EXPECT_FALSE(Released("k3"));
         }},
        {"new box: a confirmation without key adds the pair", NewBox,
         {":=A77@XY", ":?=abc@host.de"},
         {":=abc@host.de"},
         [] {
             ExpectPair("A77@XY", "abc@host.de");
             EXPECT_FALSE(Released("k1"));
         }},
        {"new box: a confirmation as last line stays", NewBox,
         {":#k1", ":=A77@XY"}, {":#k1", ":=A77@XY"},
         [] { EXPECT_EQ(idStore.NewPairs, 0); }},
        {"older box: the ID is built from the ELN entry", OldBox,
         {":#k1", ":=A77@XY", ":Ende"},
         {":#k1", ":=" + kFromEln, ":Ende"},
         [] {
             // No line follows, so this is the ELN branch; an old box never reads the next line.
             ExpectPair("A77@XY", kFromEln);
             EXPECT_TRUE(Released("k1"));
         }},
        {"older box: the nearest key counts", OldBox,
         {":#k1", ":Text", ":#k3", ":=A77@XY"},
         {":#k1", ":Text", ":#k3", ":=970101.a77@xy" + kSuffix},
         [] {
             // Only the key of the latest ":#" line counts, so k3 is released and k1 stays.
             EXPECT_TRUE(Released("k3"));
             EXPECT_FALSE(Released("k1"));
         }},
        {"older box: a known duplicate drops the box's own line", OldBox,
         {":#k2", ":=A78@XY", ":?=dup@host.de", ":Ende"},
         {":#k2", ":=dup@host.de", ":Ende"},
         [] { EXPECT_EQ(idStore.NewPairs, 0); }},
        {"older box: another following line stays", OldBox,
         {":#k2", ":=A78@XY", ":?=other@host.de", ":Ende"},
         {":#k2", ":=dup@host.de", ":?=other@host.de", ":Ende"}, nullptr},
        {"older box: a following line that is longer stays", OldBox,
         {":#k2", ":=A78@XY", ":?=dup@host.dex"},
         {":#k2", ":=dup@host.de", ":?=dup@host.dex"}, nullptr},
        {"QUARK box counts as older box", QuarkBox,
         {":#k1", ":=A77@XY", ":?=abc@host.de"},
         {":#k1", ":=" + kFromEln, ":?=abc@host.de"}, nullptr},
        {"new box: dupe line", NewBox,
         {":#k1", ":?Dupe zu #A77@XY in de.talk", ":?=abc@host.de", ":Ende"},
         {":#k1", ":?Dupe zu #abc@host.de in de.talk", ":?=abc@host.de", ":Ende"},
         [] {
             ExpectPair("A77@XY", "abc@host.de");
             EXPECT_TRUE(Released("k1"));
         }},
        {"older box: dupe line from the ELN entry", OldBox,
         {":#k1", ":?Dupe zu #A77@XY"},
         {":#k1", ":?Dupe zu #" + kFromEln},
         [] { ExpectPair("A77@XY", kFromEln); }},
        {"older box: dupe line from the store", OldBox,
         {":#k2", ":?Dupe zu #A78@XY alt", ":?=dup@host.de"},
         {":#k2", ":?Dupe zu #dup@host.de alt", ":?=dup@host.de"},
         [] { EXPECT_EQ(idStore.NewPairs, 0); }},
        {"a rewritten line longer than 255 characters loses its rest", OldBox,
         {":#k2", ":?Dupe zu #A78@XY " + std::string(300, 'x'), ":Ende"},
         {":#k2", ":?Dupe zu #dup@host.de " + std::string(255 - 18, 'x'), ":Ende"}, nullptr},
        {"a long group line keeps nothing beyond its first 255 characters",
         [] {
             // The ":\"G+" prefix (4), the 250-character name and the quote make exactly 255
             // characters. So the line's text ends at the quote, and the 40 r's beyond it are
             // dropped with the replacement.
             GroupTable();
             GroupNameTable.push_back({Str255("de.lang"), Str255(std::string(250, 'x'))});
         },
         {":\"G+" + std::string(250, 'x') + "\"" + std::string(40, 'r'), ":Ende"},
         {":\"G+de.lang\"", ":Ende"}, nullptr},
        {"rules B to D need /M9+ and /E+", [] { options.externalMausIds = true; NewBox(); options.maus9 = false; },
         {":#k1", ":=A77@XY", ":?=abc@host.de"}, {":#k1", ":=A77@XY", ":?=abc@host.de"}, nullptr},
    };
    return cases;
}

class LogBlockTest : public OutfileTest {};

TEST_F(LogBlockTest, RewritesByTheRules) {
    for (const LogCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        // Resets all state before each case; the fixture's own SetUp ran only once for the whole
        // loop.
        TearDown();
        SetUp();
        c.setup();
        std::string in = "#LOG\r\n" + CrLf(c.in);
        std::string out = ConvertLog(in + "#\r\n");
        EXPECT_EQ(out, "#LOG\r\n" + CrLf(c.out));
        if (c.check) c.check();
        // The closing "#" line ends the LOG block, so conversion must stop with atEnd set.
        EXPECT_TRUE(exchange.atEnd);
    }
}

// Older box with k9 lacking an ELN entry and A99 lacking a pair: rules C and D find no ID. Abort
// then throws RunStop here instead of ending the program.
TEST_F(LogBlockTest, UnresolvedConfirmationStopsWithCode11) {
    const std::vector<std::vector<std::string>> blocks = {
        {":#k9", ":=A99@XY", ":?=x@y"},
        {":#k9", ":?Dupe zu #A99@XY"},
        {":=A99@XY"},  // no key at all
    };
    for (const auto& lines : blocks) {
        // Traces the second line, or the only one when the block has a single line.
        SCOPED_TRACE(lines[1 % lines.size()]);
        TearDown();
        SetUp();
        OldBox();
        try {
            ConvertLog("#LOG\r\n" + CrLf(lines) + "#\r\n");
            ADD_FAILURE() << "no stop";
        } catch (const RunStop& stop) {
            EXPECT_EQ(stop.code, 11);
            EXPECT_EQ(stop.location, 0);
        }
        // Closes the work files after the stop so the next round's SetUp can use them.
        platform::CloseQuietly(workFiles.backup);
        platform::CloseQuietly(workFiles.fresh);
        EXPECT_EQ(console, "11: \nFehler 11. Bitte " + std::string(kMaintainerContact) +
                               " benachrichtigen.\nProgramm abgebrochen.\n");
    }
}

// The version test compares text, so "10.00" sorts before "7.94a" ('1' < '7') and counts as older.
// "7.94" is a prefix of "7.94a" and is therefore smaller.
TEST_F(LogBlockTest, IsNewMausByProgramAndVersion) {
    struct Row {
        BoxProgram program;
        const char* version;
        bool newer;
    } rows[] = {
        {BoxProgram::Maus, "7.94a", true},  {BoxProgram::Maus, "7.94", false},
        {BoxProgram::Maus, "7.95", true},   {BoxProgram::Maus, "8.00", true},
        {BoxProgram::Maus, "10.00", false}, {BoxProgram::Maus, "7.94b", true},
        {BoxProgram::Quark, "8.00", false}, {BoxProgram::Unknown, "8.00", false},
    };
    for (const Row& r : rows) {
        run.boxProgram = r.program;
        run.boxVersion = r.version;
        EXPECT_EQ(IsNewMaus(), r.newer) << r.version;
    }
}

// A LOG block whose lines of interest stand at a chosen offset: filler lines
// up to `at`, then the tail.
std::string LogWithTailAt(std::size_t at, const std::string& tail) {
    // Adds 100-byte filler lines (':' plus 97 characters plus CR LF) while a whole one and a last
    // line of at least 3 bytes still fit. Then one line pads to `at`. Example at 250: the sizes
    // run 6, 106, 206; the rest is 44, giving ':' plus 41 'g' plus CR LF.
    std::string block = "#LOG\r\n";
    while (block.size() + 100 + 3 <= at) block += ":" + std::string(97, 'f') + "\r\n";
    std::size_t rest = at - block.size();  // at least 3
    block += ":" + std::string(rest - 3, 'g') + "\r\n";
    return block + tail;
}

std::string Replace(std::string text, const std::string& from, const std::string& to) {
    // Replaces only the first match and reports a missing piece as a test failure.
    std::size_t p = text.find(from);
    EXPECT_NE(p, std::string::npos) << from;
    if (p != std::string::npos) text.replace(p, from.size(), to);
    return text;
}

// Every position of the lines relative to the window end: the line start,
// the CR and the LF on either side of it.
TEST_F(LogBlockTest, LinesAcrossTheWindowEnd) {
    const std::string tail = CrLf({":#k1", ":=A77@XY", ":?=abc@host.de", ":\"G+de.talk\"", ":#P1@XY", ":Ende"});
    // Runs from 70 bytes before the window end to 4 beyond it, so in some run every CR, LF and
    // line start of the tail falls on the window end.
    for (std::size_t at = kWindowSize - 70; at <= kWindowSize + 4; ++at) {
        SCOPED_TRACE(at);
        TearDown();
        SetUp();
        NewBox();
        GroupTable();
        AddPair("P1@XY", "pm1@host.de");
        idStore.NewPairs = 0;
        std::string block = LogWithTailAt(at, tail);
        std::string want = Replace(block, ":=A77@XY\r\n:?=abc@host.de\r\n", ":=abc@host.de\r\n");
        want = Replace(want, ":\"G+de.talk\"", ":\"G+MAUS.TALK\"");
        want = Replace(want, ":#P1@XY", ":#pm1@host.de");
        EXPECT_EQ(ConvertLog(block + "#\r\n"), want);
        ExpectPair("A77@XY", "abc@host.de");
        // The key is read before the window moves, yet the confirmation after the move must still
        // release it.
        EXPECT_TRUE(Released("k1")) << "the key survives the move of the window";
        EXPECT_TRUE(exchange.atEnd);
    }
}

TEST_F(LogBlockTest, OlderBoxDuplicateAcrossTheWindowEnd) {
    const std::string tail = CrLf({":#k2", ":=A78@XY", ":?=dup@host.de", ":Ende"});
    // Covers the older-box path where the following ":?=" line is not yet whole in the window, and
    // the line must still be dropped after the move.
    for (std::size_t at = kWindowSize - 40; at <= kWindowSize + 2; ++at) {
        SCOPED_TRACE(at);
        TearDown();
        SetUp();
        OldBox();
        std::string block = LogWithTailAt(at, tail);
        std::string want = Replace(block, ":=A78@XY\r\n:?=dup@host.de\r\n", ":=dup@host.de\r\n");
        EXPECT_EQ(ConvertLog(block + "#\r\n"), want);
    }
}

// A block of several windows with confirmations at irregular places.
TEST_F(LogBlockTest, LongBlockOfManyWindows) {
    for (unsigned start : {1u, 7u, 42u}) {
        SCOPED_TRACE(start);
        TearDown();
        SetUp();
        NewBox();
        unsigned state = start;
        // A fixed linear congruential step, so each seed yields the same block on every run.
        auto next = [&state](unsigned n) {
            state = state * 1103515245u + 12345u;
            return (state >> 8) % n;
        };
        std::string block = "#LOG\r\n";
        std::string want = block;
        int confirmations = 0;
        // About 30,000 bytes span several windows. Roughly one item in four is a confirmation
        // group; the rest are filler lines of 0 to 299 characters.
        while (block.size() < 30000) {
            if (next(4) == 0) {
                std::string n = std::to_string(confirmations++);
                std::string key = ":#key" + n + "\r\n";
                block += key + ":=A" + n + "@XY\r\n:?=id" + n + "@host.de\r\n";
                want += key + ":=id" + n + "@host.de\r\n";
            } else {
                std::string filler = ":" + std::string(next(300), 'z') + "\r\n";
                block += filler;
                want += filler;
            }
        }
        EXPECT_EQ(ConvertLog(block + "#\r\n"), want);
        // Each confirmation adds exactly one pair, so the count must match.
        EXPECT_EQ(idStore.NewPairs, confirmations);
        for (int n = 0; n < confirmations; ++n)
            ExpectPair(("A" + std::to_string(n) + "@XY").c_str(), "id" + std::to_string(n) + "@host.de");
    }
}

}  // namespace
}  // namespace kw::test
