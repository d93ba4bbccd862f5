/*
 * Tests the message record on small exchange files written to a scratch folder: each test writes a
 * fixture, reads and parses its first block, and checks the parsed fields or the bytes
 * WriteMessage writes. Parameterized suites cover other header keys, quote lines before the body,
 * keyword blocks copied whole, the part suffix in previousMid, when partCounter restarts, and
 * upper-casing of ids. Tests that change options or run state rely on the fixture's SetUp to reset
 * them; SameIdTest has no fixture and resets them itself at its start and end.
 */
#include "frontend/message_record.h"

#include <gtest/gtest.h>

#include <string>

#include "frontend/frontend_test_support.h"
#include "idforms/maus_ids.h"

namespace kw {
namespace {

using test::ExchangeTest;

// Added after each fixture as the next block's '#' line, so the block under test has an end.
const std::string kMarker = "#\r\n";

// W appears twice and only the later value is written; G and M keep both of their lines in order;
// the lower-case x line comes last without raising the unknown flag. The '-' line is written
// because there is no chain line.
TEST_F(ExchangeTest, HeaderIsRebuiltInTheFixedOrderLaterLinesWinning) {
    std::string bytes =
        "#A1@XY\r\nWerst\r\nGg1\r\nMm1\r\nxklein\r\nKk1\r\nYy\r\nEe\r\nBb\r\nNn\r\nAa\r\nVv\r\n"
        "Oo\r\nDd\r\nRr@x\r\nImid@x\r\n-A9@XY\r\n*stern\r\nGg2\r\nWzweit\r\nMm2\r\n:body\r\n";
    std::string expected =
        "#A1@XY\r\n*stern\r\n-A9@XY\r\nImid@x\r\nRr@x\r\nDd\r\nOo\r\nVv\r\nAa\r\nNn\r\n"
        "Wzweit\r\nBb\r\nEe\r\nGg1\r\nGg2\r\nYy\r\nKk1\r\nMm1\r\nMm2\r\nxklein\r\n:body\r\n";
    EXPECT_EQ(WriteFirstBlock(bytes + kMarker, Direction::Infile), expected);
    EXPECT_FALSE(run.unknownInformation);
    // The lists are released once the header is written.
    EXPECT_EQ(message.groups, nullptr);
    EXPECT_EQ(message.kLines, nullptr);
}

// The star and D values land in shorter text types, so they are cut to 10 and 5 characters.
TEST_F(ExchangeTest, ParseFillsTheRecord) {
    std::string bytes = "#A1@XY\r\n*123456789012\r\nD1234567\r\nIm@x\r\nRr@y\r\n-A5@XY\r\nGa\r\n"
                        "Gb\r\n:text\r\n";
    Open(bytes + kMarker, Direction::Infile);
    ReadBlock(in);
    ParseMessage();
    EXPECT_EQ(message.id.view(), "A1@XY");
    EXPECT_EQ(message.starValue.view(), "1234567890");  // cut at 10
    EXPECT_EQ(message.dValue.view(), "12345");          // cut at 5
    EXPECT_EQ(message.mid.view(), "m@x");
    EXPECT_EQ(message.rid.view(), "r@y");
    EXPECT_EQ(message.kv.view(), "A5@XY");
    EXPECT_EQ(FirstGroup(message), "a");
    EXPECT_EQ(message.origId.view(), "A1@XY");
    EXPECT_EQ(message.origKv.view(), "A5@XY");
    EXPECT_EQ(message.origMid.view(), "m@x");
    EXPECT_EQ(message.origRid.view(), "r@y");
}

TEST_F(ExchangeTest, MausNetFlagsFollowTheDomainSuffix) {
    // The mid carries the MausNet domain suffix and the rid does not, so only the mid flag is set.
    std::string mausMid = std::string("ab.a1@xy") + std::string(kMausNetDomainSuffix);
    Open("#A1@XY\r\nI" + mausMid + "\r\nRfoo@bar.example\r\n:x\r\n" + kMarker, Direction::Infile);
    ReadBlock(in);
    ParseMessage();
    EXPECT_TRUE(message.midInMausNet);
    EXPECT_FALSE(message.ridInMausNet);
}

// Lines whose key has no field of its own are written back unchanged after
// the known lines; only keys outside a ... z raise the unknown flag.
struct OtherLineCase {
    const char* name;
    std::string line;
    bool unknown;
};

class OtherLineTest : public ExchangeTest, public ::testing::WithParamInterface<OtherLineCase> {};

// Each line stands before the W line in the file but is written after it, among the other lines.
TEST_P(OtherLineTest, IsKeptAndFlaggedByItsKey) {
    const OtherLineCase& c = GetParam();
    std::string bytes = "#A1@XY\r\n" + c.line + "\r\nWw\r\n:b\r\n";
    EXPECT_EQ(WriteFirstBlock(bytes + kMarker, Direction::Infile),
              "#A1@XY\r\nWw\r\n" + c.line + "\r\n:b\r\n");
    EXPECT_EQ(run.unknownInformation, c.unknown);
}

// In the EmptyLine case the first byte is the CR, outside a to z; the line comes back as an empty
// line.
INSTANTIATE_TEST_SUITE_P(
    Keys, OtherLineTest,
    ::testing::Values(OtherLineCase{"LowerCase", "zklein", false},
                      OtherLineCase{"LowerCaseA", "aauch", false},
                      OtherLineCase{"Digit", "9ziffer", true},
                      OtherLineCase{"CapitalWithoutField", "Xgross", true},
                      OtherLineCase{"Umlaut", "\x8E" "rger", true},
                      OtherLineCase{"EmptyLine", "", true}),
    [](const auto& info) { return std::string(info.param.name); });

// Only the first '>' line joins the K value; the second is dropped, as an Infile run takes only
// ':' lines before the body.
TEST_F(ExchangeTest, KLineTakesTheFollowingQuoteLineAlong) {
    std::string bytes = "#A1@XY\r\nKk1\r\n>zitat\r\n>zweite\r\nWw\r\n:b\r\n";
    EXPECT_EQ(WriteFirstBlock(bytes + kMarker, Direction::Infile),
              "#A1@XY\r\nWw\r\nKk1\r\n>zitat\r\n:b\r\n");
}

// The K value and its quote line make one Str255, so together they are cut at 255 characters, CR
// LF included.
TEST_F(ExchangeTest, KValueWithItsQuoteLineIsCutAt255) {
    std::string quote = ">" + std::string(300, 'q');
    Open("#A1@XY\r\nKk\r\n" + quote + "\r\n:b\r\n" + kMarker, Direction::Infile);
    ReadBlock(in);
    ParseMessage();
    ASSERT_NE(message.kLines, nullptr);
    EXPECT_EQ(TextOf(message.kLines.get()), ("k\r\n" + quote).substr(0, 255));
}

// The lines that begin with the quote character right before the first
// body line belong to the body.
struct QuoteCase {
    const char* name;
    Direction direction;
    bool continuation;
    std::string input;
    std::string expected;
};

class QuoteLineTest : public ExchangeTest, public ::testing::WithParamInterface<QuoteCase> {};

TEST_P(QuoteLineTest, BodyStartsAtTheQuoteLines) {
    const QuoteCase& c = GetParam();
    options.maus9 = true;
    // With joinLongMessages on, a part marked as continuation is written without its header.
    options.joinLongMessages = true;
    Open(c.input + kMarker, c.direction);
    ReadBlock(in);
    ParseMessage();
    message.continuation = c.continuation;
    WriteMessage(out);
    EXPECT_EQ(Written(), c.expected);
}

// In NeverBeforeSecondLine the scan stops at the second line, so both quote lines come out in the
// body after the id line. In OutfileKQuoteNotTwice '>zu k' goes out once with its K line and only
// '>q' is taken before the body. In ContinuationWithoutHeader the quote character becomes ':', so
// '>q1' is dropped along with the header.
INSTANTIATE_TEST_SUITE_P(
    Runs, QuoteLineTest,
    ::testing::Values(
        QuoteCase{"OutfileKeepsQuotes", Direction::Outfile, false,
                  "#A1@XY\r\nWw\r\n>q1\r\n>q2\r\n:b\r\n", "#A1@XY\r\nWw\r\n>q1\r\n>q2\r\n:b\r\n"},
        QuoteCase{"OutfileOnlyDirectlyBeforeBody", Direction::Outfile, false,
                  "#A1@XY\r\n>weg\r\nWw\r\n>q\r\n:b\r\n", "#A1@XY\r\nWw\r\n>q\r\n:b\r\n"},
        QuoteCase{"OutfileNeverBeforeSecondLine", Direction::Outfile, false,
                  "#A1@XY\r\n>q1\r\n>q2\r\n:b\r\n", "#A1@XY\r\n>q1\r\n>q2\r\n:b\r\n"},
        QuoteCase{"OutfileKQuoteNotTwice", Direction::Outfile, false,
                  "#A1@XY\r\nWw\r\nKk\r\n>zu k\r\n>q\r\n:b\r\n",
                  "#A1@XY\r\nWw\r\nKk\r\n>zu k\r\n>q\r\n:b\r\n"},
        QuoteCase{"InfileDropsQuotes", Direction::Infile, false,
                  "#A1@XY\r\nWw\r\n>q1\r\n>q2\r\n:b\r\n", "#A1@XY\r\nWw\r\n:b\r\n"},
        QuoteCase{"ContinuationWithoutHeader", Direction::Outfile, true,
                  "#A1@XY\r\nWw\r\n>q1\r\n:b\r\n:c\r\n", ":b\r\n:c\r\n"},
        QuoteCase{"ContinuationIgnoredInInfile", Direction::Infile, false,
                  "#A1@XY\r\nWw\r\n:b\r\n", "#A1@XY\r\nWw\r\n:b\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// The notice is written after the header lines and before the body line.
TEST_F(ExchangeTest, NoticeIsTheFirstBodyLine) {
    Open("#A1@XY\r\nWw\r\n:body\r\n" + kMarker, Direction::Infile);
    ReadBlock(in);
    ParseMessage();
    message.notice = "Original-ID nicht gefunden; bitte Wildwestverkettung benutzen!";
    WriteMessage(out);
    EXPECT_EQ(Written(),
              "#A1@XY\r\nWw\r\n:>>>Kettwerk: Original-ID nicht gefunden; bitte "
              "Wildwestverkettung benutzen!<<<\r\n:body\r\n");
}

// Without a body line no notice is written at all.
TEST_F(ExchangeTest, NoticeNeedsABody) {
    Open("#A1@XY\r\nWw\r\n" + kMarker, Direction::Infile);
    ReadBlock(in);
    ParseMessage();
    message.notice = "Hinweis";
    WriteMessage(out);
    EXPECT_EQ(Written(), "#A1@XY\r\nWw\r\n");
}

// kv is changed after parsing, so the info lines show the parsed A9@XY as XMausKV beside the new
// value; they come after the R line and before the G line.
TEST_F(ExchangeTest, InfoLinesOfAnOutfileWithXI) {
    options.infoHeaders = true;
    Open("#A1@XY\r\n-A9@XY\r\nImid@x\r\nRrid@y\r\nGgrp\r\n:b\r\n" + kMarker, Direction::Outfile);
    ReadBlock(in);
    ParseMessage();
    message.kv = "<neu@z>";
    WriteMessage(out);
    EXPECT_EQ(Written(),
              "#A1@XY\r\n-<neu@z>\r\nImid@x\r\nRrid@y\r\nXMausID A1@XY\r\nXneuKV <neu@z>\r\n"
              "XMausKV A9@XY\r\nXMID mid@x\r\nXRID rid@y\r\nGgrp\r\n:b\r\n");
}

// The reference comes from the chain line, and with kv changed XWildwest shows the old one; no '-'
// line is written, and the chain line is rebuilt with A8@XY. The A value alone is enough for the
// info lines.
TEST_F(ExchangeTest, InfoLinesWithAChainLine) {
    options.infoHeaders = true;
    Open("#A1@XY\r\nAan\r\n:Kommentar zu A9@XY\r\n:t\r\n" + kMarker, Direction::Outfile);
    ReadBlock(in);
    ParseMessage();
    message.kv = "A8@XY";
    WriteMessage(out);
    EXPECT_EQ(Written(),
              "#A1@XY\r\nXWildwest A9@XY\r\nXMausID A1@XY\r\nXneuKV A8@XY\r\nXMausKV A9@XY\r\n"
              "XWildwest\r\nAan\r\n:Kommentar zu A8@XY\r\n:t\r\n");
}

// An Outfile block without group or A value, and an Infile block with a group, both come back
// without info lines.
TEST_F(ExchangeTest, NoInfoLinesWithoutGroupOrAValueOrInAnInfile) {
    options.infoHeaders = true;
    std::string bytes = "#A1@XY\r\nImid@x\r\nWw\r\n:b\r\n";
    EXPECT_EQ(WriteFirstBlock(bytes + kMarker, Direction::Outfile), bytes);
    std::string grouped = "#A1@XY\r\nImid@x\r\nGg\r\n:b\r\n";
    EXPECT_EQ(WriteFirstBlock(grouped + kMarker, Direction::Infile), grouped);
}

// Blocks that are written whole, and one that is not.
struct WholeBlockCase {
    const char* name;
    Direction direction;
    std::string input;
    std::string expected;
};

class WholeBlockTest : public ExchangeTest, public ::testing::WithParamInterface<WholeBlockCase> {};

TEST_P(WholeBlockTest, IsWrittenAsExpected) {
    const WholeBlockCase& c = GetParam();
    EXPECT_EQ(WriteFirstBlock(c.input + kMarker, c.direction), c.expected);
}

// The CMD block holds an empty line and a '>' line that a rebuilt header would not keep, so
// getting them back shows the block was copied whole.
const std::string kCmd = "#CMD\r\nWb\r\nWa\r\n\r\n>x\r\n:GAgruppe\r\n:I\r\n";
const std::string kLog = "#LOG\r\nWb\r\nWa\r\n:\"G+de.talk\r\n:=A1@XY\r\n";

// The same ids in the opposite direction are rebuilt, and of the two W lines only the later one
// stays.
INSTANTIATE_TEST_SUITE_P(
    Keywords, WholeBlockTest,
    ::testing::Values(WholeBlockCase{"InfileCmd", Direction::Infile, kCmd, kCmd},
                      WholeBlockCase{"OutfileLog", Direction::Outfile, kLog, kLog},
                      WholeBlockCase{"OutfileCmdIsRebuilt", Direction::Outfile, "#CMD\r\nWb\r\nWa\r\n",
                                     "#CMD\r\nWa\r\n"},
                      WholeBlockCase{"InfileLogIsRebuilt", Direction::Infile, "#LOG\r\nWb\r\nWa\r\n",
                                     "#LOG\r\nWa\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// A W line of exactly 255 characters passes unchanged. For the id line the '#' counts toward the
// 255, so 254 characters of the id remain.
TEST_F(ExchangeTest, LongHeaderLinesAreCutAt255) {
    std::string exact = "W" + std::string(254, 'w');
    std::string bytes = "#A1@XY\r\n" + exact + "\r\n:b\r\n";
    EXPECT_EQ(WriteFirstBlock(bytes + kMarker, Direction::Infile), bytes);
    std::string longer = "W" + std::string(400, 'v');
    std::string idLine = "#A" + std::string(300, '1');
    EXPECT_EQ(WriteFirstBlock(idLine + "\r\n" + longer + "\r\nGg\r\n:b\r\n" + kMarker, Direction::Infile),
              idLine.substr(0, 255) + "\r\n" + longer.substr(0, 255) + "\r\nGg\r\n:b\r\n");
}

// The 28 G lines of 206 bytes each already exceed the 4653-byte header buffer, while the block
// still fits the window, so the header has to leave in several writes.
TEST_F(ExchangeTest, AHeaderLargerThanTheHeaderBufferLosesNoLine) {
    std::string header = "#A1@XY\r\nWw\r\n";
    for (int i = 0; i < 28; ++i) header += "G" + std::to_string(100 + i) + std::string(200, 'g') + "\r\n";
    for (int i = 0; i < 10; ++i) header += "M" + std::string(100, 'm') + "\r\n";
    ASSERT_GT(header.size(), static_cast<std::size_t>(kHeaderBufferSize));
    ASSERT_LT(header.size(), static_cast<std::size_t>(kWindowSize));
    std::string bytes = header + ":body\r\n";
    EXPECT_EQ(WriteFirstBlock(bytes + kMarker, Direction::Infile), bytes);
}

// The direction is changed after parsing, so only WriteMessage finds it undecided; the stop
// carries code 22, and the console shows the message with that code in front.
TEST_F(ExchangeTest, UndecidedDirectionStopsTheWriteWithPart2) {
    Open("#A1@XY\r\nWw\r\n:b\r\n" + kMarker, Direction::Infile);
    ReadBlock(in);
    ParseMessage();
    run.direction = Direction::Undecided;
    try {
        WriteMessage(out);
        FAIL() << "no stop";
    } catch (const RunStop& stop) {
        EXPECT_EQ(stop.code, 22);
    }
    EXPECT_NE(console.find("22: Nicht bekannt, ob Infile oder Outfile; Teil 2"), std::string::npos);
}

// ReadBlock flags this block as special, so the parse keeps only its id; the W line is neither
// read into its field nor kept as another line.
TEST_F(ExchangeTest, SpecialBlockKeepsOnlyItsId) {
    Open("#HEAD\r\n:BMAUS\r\nWkein Kopf\r\n" + kMarker, Direction::Outfile);
    ReadBlock(in);
    ASSERT_TRUE(exchange.specialBlock);
    ParseMessage();
    EXPECT_EQ(message.id.view(), "HEAD");
    EXPECT_TRUE(message.wValue.empty());
    EXPECT_EQ(message.otherLines, nullptr);
}

// previousMid loses the part suffix of the message written last.
struct PreviousMidCase {
    const char* mid;
    const char* previous;
};

class PreviousMidTest : public ExchangeTest, public ::testing::WithParamInterface<PreviousMidCase> {};

TEST_P(PreviousMidTest, IsTheMidWithoutPartSuffix) {
    WriteFirstBlock("#A1@XY\r\nI" + std::string(GetParam().mid) + "\r\nGgr\r\n:b\r\n" + kMarker,
                    Direction::Outfile);
    EXPECT_EQ(previousMid.view(), GetParam().previous);
    EXPECT_EQ(previousGroup.view(), "gr");
}

// A mid with parentheses is cut only at the last '('; a suffix inside the angle brackets does not
// end the text and stays; a text ending in the suffix without any '(' stays whole; a bare suffix
// leaves an empty text.
INSTANTIATE_TEST_SUITE_P(
    Suffixes, PreviousMidTest,
    ::testing::Values(PreviousMidCase{"<a@b>", "<a@b>"},
                      PreviousMidCase{"<a@b> (2 [KETTWERK])", "<a@b>"},
                      PreviousMidCase{"<a(x)@b> (12 [KETTWERK])", "<a(x)@b>"},
                      PreviousMidCase{"<a@b (3 [KETTWERK])>", "<a@b (3 [KETTWERK])>"},
                      PreviousMidCase{"(2 [KETTWERK])", ""},
                      PreviousMidCase{"ohne Klammer [KETTWERK])", "ohne Klammer [KETTWERK])"}));

// partCounter goes back to 1 when a new message begins: another mid, or,
// with /D, another first group or no group.
struct PartCase {
    const char* name;
    const char* previousMid;
    const char* previousGroup;
    const char* mid;
    const char* group;  // "" = none
    bool partsPerGroup;
    bool upperCaseIds;
    std::int32_t expected;
};

class PartCounterTest : public ExchangeTest, public ::testing::WithParamInterface<PartCase> {};

// The counter is preset to 5, so 5 means it was kept and 1 that a new message began.
TEST_P(PartCounterTest, ResetsOnlyForANewMessage) {
    const PartCase& c = GetParam();
    options.partsPerGroup = c.partsPerGroup;
    options.maus9 = c.upperCaseIds;
    options.upperCaseIds = c.upperCaseIds;
    // This entry lets the GroupNamedBack case name 'maus.talk' back before comparing it with the
    // previous group 'gate.talk'.
    GroupNameTable.push_back({"gate.talk", "MAUS.TALK"});
    std::string group = *c.group ? "G" + std::string(c.group) + "\r\n" : "";
    Open("#A1@XY\r\nI" + std::string(c.mid) + "\r\n" + group + ":b\r\n" + kMarker, Direction::Outfile);
    previousMid = c.previousMid;
    previousGroup = c.previousGroup;
    partCounter = 5;
    ReadBlock(in);
    ParseMessage();
    EXPECT_EQ(partCounter, c.expected);
}

// With /D a group that differs only in case keeps the count; a mid that differs only in case
// restarts it unless maus9 and upperCaseIds are both on.
INSTANTIATE_TEST_SUITE_P(
    Rules, PartCounterTest,
    ::testing::Values(
        PartCase{"SameMidSameGroup", "<m@x>", "de.talk", "<m@x>", "de.talk", true, false, 5},
        PartCase{"OtherMid", "<m@x>", "de.talk", "<n@x>", "de.talk", true, false, 1},
        PartCase{"OtherGroup", "<m@x>", "de.talk", "<m@x>", "de.rec", true, false, 1},
        PartCase{"OtherGroupWithoutD", "<m@x>", "de.talk", "<m@x>", "de.rec", false, false, 5},
        PartCase{"NoGroup", "<m@x>", "", "<m@x>", "", true, false, 1},
        PartCase{"NoGroupWithoutD", "<m@x>", "", "<m@x>", "", false, false, 5},
        PartCase{"GroupCaseDiffers", "<m@x>", "DE.TALK", "<m@x>", "de.talk", true, false, 5},
        PartCase{"GroupNamedBack", "<m@x>", "gate.talk", "<m@x>", "maus.talk", true, false, 5},
        PartCase{"MidCaseDiffers", "<M@X>", "de.talk", "<m@x>", "de.talk", true, false, 1},
        PartCase{"MidCaseDiffersUpperCaseIds", "<M@X>", "de.talk", "<m@x>", "de.talk", true, true, 5}),
    [](const auto& info) { return std::string(info.param.name); });

// The first block's mid ends in a part suffix, which WriteMessage cuts from previousMid, so the
// second block's plain mid counts as the same message and the counter set to 3 stays.
TEST_F(ExchangeTest, PartSuffixOfTheLastMessageDoesNotResetTheNext) {
    std::string first = "#A1@XY\r\nI<m@x> (2 [KETTWERK])\r\nGg\r\n:b\r\n";
    std::string second = "#A2@XY\r\nI<m@x>\r\nGg\r\n:c\r\n";
    Open(first + second + kMarker, Direction::Outfile);
    CopyOneBlock();
    partCounter = 3;
    CopyOneBlock();
    EXPECT_EQ(partCounter, 3);
}

struct UpperCaseCase {
    bool afterAtOnly;
    const char* id;
    const char* expected;
};

class UpperCaseIdTest : public ::testing::TestWithParam<UpperCaseCase> {};

TEST_P(UpperCaseIdTest, UpperCasesTheRightPart) {
    Str255 id = GetParam().id;
    UpperCaseId(GetParam().afterAtOnly, id);
    EXPECT_EQ(id.view(), GetParam().expected);
}

// With afterAtOnly the upper-casing starts at '@', and without an '@' it covers the whole id; a
// Maus-ID stays as it is. Bytes above ASCII go through UpperCaseDeChar as the expected texts show.
INSTANTIATE_TEST_SUITE_P(
    Ids, UpperCaseIdTest,
    ::testing::Values(UpperCaseCase{false, "<abc@m\x84x.de>", "<ABC@M\x8EX.DE>"},
                      UpperCaseCase{true, "<abc@m\x94x.de>", "<abc@M\x99X.DE>"},
                      UpperCaseCase{true, "ohne.at", "OHNE.AT"},
                      UpperCaseCase{false, "a12@xy", "a12@xy"},  // a Maus-ID stays
                      UpperCaseCase{false, "\x82t\xE1", "\x82T\xE1"}));

// Steps through the options: upperCaseIds alone still compares exactly, adding maus9 ignores case,
// and upperCaseAfterAt then ignores case only from '@' on, so the parts before '@' must match
// exactly.
TEST(SameIdTest, ComparesUnderTheUpperCaseOptions) {
    ResetRunState();
    EXPECT_TRUE(SameId("<a@b>", "<a@b>"));
    EXPECT_FALSE(SameId("<a@b>", "<A@B>"));
    options.upperCaseIds = true;
    EXPECT_FALSE(SameId("<a@b>", "<A@B>"));  // only with /M9+
    options.maus9 = true;
    EXPECT_TRUE(SameId("<a@b>", "<A@B>"));
    options.upperCaseAfterAt = true;
    EXPECT_FALSE(SameId("<a@b>", "<A@B>"));
    EXPECT_TRUE(SameId("<a@b>", "<a@B>"));
    ResetRunState();
}

}  // namespace
}  // namespace kw
