/*
 * Checks reading exchange files through the window. ReadBlock splits a file into blocks, finds
 * body starts and sets atEnd, and CopyRun finishes every file with one end marker. Messages longer
 * than 8,192 bytes are carried piece by piece. Further tests cover Outfile block kinds, the stops
 * with codes 21 and 22, line extraction limits, the progress display and the look-behind before
 * position 0. Open sets the file and direction before each test reads.
 */
#include "frontend/exchange_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/frontend_test_support.h"

namespace kw {
namespace {

using test::ExchangeTest;

const std::string kMarker = "#\r\n";

// A message of exactly `size` bytes: "#" + id, a W line, then body lines
// of ":" and filler, the last one padded so the total comes out exact.
std::string MessageOfSize(const std::string& id, std::size_t size) {
    // For a five-character ID this head is 15 bytes; each filler line adds 80.
    std::string m = "#" + id + "\r\nWlong\r\n";
    while (m.size() + 83 < size) m += ":" + std::string(77, 'x') + "\r\n";
    // For 8192, 102 filler lines reach 8175 and the last line is 17 bytes with 14 "y".
    std::size_t rest = size - m.size();  // more than 3: ":", filler, CR LF
    m += ":" + std::string(rest - 3, 'y') + "\r\n";
    return m;
}

struct BlockSeen {
    std::string id;
    std::int32_t blockLength;
    std::int32_t bodyStart;
    bool atEnd;
};

class BlockWalkTest : public ExchangeTest {
protected:
    // Stops at atEnd or after 20 blocks, so a walk that never ends fails the counts instead of
    // hanging; ExtractLine(1) skips the "#" to give the ID.
    std::vector<BlockSeen> Walk(const std::string& bytes, Direction direction) {
        Open(bytes, direction);
        std::vector<BlockSeen> seen;
        do {
            ReadBlock(in);
            seen.push_back({std::string(ExtractLine(1).view()), exchange.blockLength,
                            exchange.bodyStart, exchange.atEnd});
        } while (!exchange.atEnd && seen.size() < 20);
        return seen;
    }
};

// c has no line opening with ":", so bodyStart stays 0, and the marker right after it sets atEnd.
// blockStart stops in front of the marker.
TEST_F(BlockWalkTest, ShortMessagesEndExactlyAfterTheLastOne) {
    std::string a = "#A1@XY\r\nWeins\r\n:body\r\n";       // body at 8 + 7
    std::string b = "#A2@XY\r\n:gleich\r\n";              // body right after "#" line
    std::string c = "#A3@XY\r\nWohne\r\nGgruppe\r\n";     // no body line
    auto seen = Walk(a + b + c + kMarker, Direction::Infile);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].id, "A1@XY");
    EXPECT_EQ(seen[0].blockLength, static_cast<std::int32_t>(a.size()));
    EXPECT_EQ(seen[0].bodyStart, 15);
    EXPECT_FALSE(seen[0].atEnd);
    EXPECT_EQ(seen[1].id, "A2@XY");
    EXPECT_EQ(seen[1].bodyStart, 8);
    EXPECT_FALSE(seen[1].atEnd);
    EXPECT_EQ(seen[2].id, "A3@XY");
    EXPECT_EQ(seen[2].blockLength, static_cast<std::int32_t>(c.size()));
    EXPECT_EQ(seen[2].bodyStart, 0);
    EXPECT_TRUE(seen[2].atEnd);
    EXPECT_EQ(exchange.blockStart, static_cast<std::int64_t>(a.size() + b.size() + c.size()));
}

// No "#" inside a has CR LF directly before it, so the block runs to "#A2@XY".
TEST_F(BlockWalkTest, HashInsideALineDoesNotStartABlock) {
    std::string a = "#A1@XY\r\nWa#b\r\n:x # y\r\n:#z\r\n";
    auto seen = Walk(a + "#A2@XY\r\n:b\r\n" + kMarker, Direction::Infile);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].blockLength, static_cast<std::int32_t>(a.size()));
}

// The marker lies at position 8192, outside the data: the marker test needs a block shorter than
// the window, the window is full and many bytes follow, so atEnd stays false.
TEST_F(BlockWalkTest, AWholeWindowBlockIsNeverLastByTheMarkerTest) {
    std::string big = MessageOfSize("A1@XY", 8192);
    Open(big + kMarker + "junk after the marker", Direction::Infile);
    ReadBlock(in);
    EXPECT_EQ(exchange.blockLength, 8192);
    EXPECT_FALSE(exchange.atEnd);
}

// Whole runs through the copy driver: what the written file must be.
struct RunCase {
    const char* name;
    Direction direction;
    std::string input;
    std::string expected;
};

class CopyRunTest : public ExchangeTest, public ::testing::WithParamInterface<RunCase> {};

// CopyRun drives a whole conversion and returns every byte written, end marker included.
TEST_P(CopyRunTest, WritesExactlyTheExpectedFile) {
    const RunCase& c = GetParam();
    EXPECT_EQ(CopyRun(c.input, c.direction), c.expected);
}

const std::string kMsg = "#A1@XY\r\nWbetreff\r\n:text\r\n";
const std::string kMsg2 = "#A2@XY\r\nWzwei\r\n:mehr\r\n";

// Reading stops at the first marker and drops what follows it, and a missing marker is added. A
// last line gets CR LF, or just LF after a CR. Three bytes or fewer after the last block mean the
// end, while four form a block. Files that are empty, "#" or "#" CR begin with the end marker.
INSTANTIATE_TEST_SUITE_P(
    EndsOfFiles, CopyRunTest,
    ::testing::Values(
        RunCase{"WithMarker", Direction::Infile, kMsg + kMsg2 + kMarker, kMsg + kMsg2 + kMarker},
        RunCase{"BytesAfterMarkerDropped", Direction::Infile, kMsg + kMarker + "#A9@XY\r\n:x\r\n",
                kMsg + kMarker},
        RunCase{"NoMarker", Direction::Infile, kMsg + kMsg2, kMsg + kMsg2 + kMarker},
        RunCase{"NoMarkerOutfile", Direction::Outfile, kMsg + kMsg2, kMsg + kMsg2 + kMarker},
        RunCase{"LastLineWithoutLineEnd", Direction::Infile, kMsg + ":ohne Zeilenende",
                kMsg + ":ohne Zeilenende\r\n" + kMarker},
        RunCase{"LastLineEndsInCr", Direction::Infile, kMsg + ":cr\r", kMsg + ":cr\r\n" + kMarker},
        RunCase{"FewerThanFourBytesAfterBlock", Direction::Infile, kMsg + "#\r", kMsg + kMarker},
        RunCase{"FourBytesAfterBlockAreABlock", Direction::Infile, kMsg + "#B1@", kMsg + "#B1@\r\n" + kMarker},
        RunCase{"HeaderOnlyWithoutLineEnd", Direction::Infile, "#A1@XY\r\nWsubj",
                "#A1@XY\r\nWsubj\r\n" + kMarker},
        RunCase{"ShorterThanOneLine", Direction::Infile, "#A1@XY", "#A1@XY\r\n" + kMarker},
        RunCase{"EmptyFile", Direction::Infile, "", kMarker},
        RunCase{"EmptyOutfile", Direction::Outfile, "", kMarker},
        RunCase{"MarkerOnly", Direction::Infile, kMarker, kMarker},
        RunCase{"MarkerOnlyOutfile", Direction::Outfile, kMarker, kMarker},
        RunCase{"HashAlone", Direction::Infile, "#", kMarker},
        RunCase{"TruncatedMarker", Direction::Outfile, "#\r", kMarker}),
    [](const auto& info) { return std::string(info.param.name); });

// Later runs reuse the window left by the 12,000-byte run; only the first windowFill bytes may
// count as data, whether the file is short, crosses the window edge or fills it exactly.
TEST_F(ExchangeTest, NoStaleWindowBytesReachTheWrittenFile) {
    // A first run fills the whole window with bytes of another file.
    std::string big = MessageOfSize("A1@XY", 12000);
    ASSERT_EQ(CopyRun(big + kMarker, Direction::Infile), big + kMarker);
    // The next file is short and has no end marker; its last block runs to
    // the end of the file, also across a window of its own.
    std::string small = "#B1@XY\r\nWklein\r\n:k\r\n";
    EXPECT_EQ(CopyRun(small, Direction::Infile), small + kMarker);
    std::string tail = MessageOfSize("C1@XY", 9000);
    EXPECT_EQ(CopyRun(small + tail, Direction::Infile), small + tail + kMarker);
    std::string exact = MessageOfSize("D1@XY", 8192);
    EXPECT_EQ(CopyRun(exact, Direction::Infile), exact + kMarker);
}

// Messages longer than the window: the first 8,192 bytes go through the
// header rebuild, the rest through CopyMessageRest, cut at the window edges.
struct LongCase {
    const char* name;
    std::size_t firstSize;
};

class LongMessageTest : public ExchangeTest, public ::testing::WithParamInterface<LongCase> {};

TEST_P(LongMessageTest, CopiesThroughAndFindsTheNextBlock) {
    std::string first = MessageOfSize("A1@XY", GetParam().firstSize);
    std::string second = "#A2@XY\r\nWnach\r\n:x\r\n";
    Open(first + second + kMarker, Direction::Infile);
    // Afterwards blockStart must sit exactly at the second message, where the rest copy met its
    // "#".
    CopyOneBlock();
    EXPECT_FALSE(exchange.atEnd);
    EXPECT_EQ(exchange.blockStart, static_cast<std::int64_t>(first.size()));
    CopyOneBlock();
    EXPECT_EQ(message.id.view(), "A2@XY");
    EXPECT_TRUE(exchange.atEnd);
    WriteEndMarker(out);
    EXPECT_EQ(Written(), first + second + kMarker);
}

// ReadNextWindowPiece moves a piece's last two bytes into the look-behind, so a "#" at 0 or 1 of
// the next piece counts even when its CR LF lies in the piece before.
INSTANTIATE_TEST_SUITE_P(
    WindowEdges, LongMessageTest,
    ::testing::Values(LongCase{"ExactlyOneWindow", 8192},        // "#" at position 8192
                      LongCase{"ExactlyTwoWindows", 16384},      // CR LF ends a piece, "#" opens the next
                      LongCase{"LfOpensThePiece", 16385},         // CR at 8191 of the piece, LF at 0, "#" at 1
                      LongCase{"OneByteShort", 8191},
                      LongCase{"ManyPieces", 50000}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ExchangeTest, ExactWindowMessageFollowedByMarkerEndsTheRun) {
    std::string big = MessageOfSize("A1@XY", 8192);
    Open(big + kMarker, Direction::Infile);
    ReadBlock(in);
    ParseMessage();
    WriteMessage(out);
    // The piece read here begins with the marker, and the look-behind holds the message's final CR
    // LF, so the "#" at 0 opens a block.
    CopyMessageRest(in, out);
    EXPECT_EQ(exchange.blockLength, 0);  // the rest copy met the marker first
    // With blockLength 0, positions 0 to 2 hold "#" CR LF, so the marker test sets atEnd.
    SetAtEndByEndTest();
    EXPECT_TRUE(exchange.atEnd);
    EXPECT_EQ(Written(), big);
}

// The first line of an Outfile block decides whether it is read without
// header analysis.
struct KindCase {
    const char* firstLine;
    bool special;
    bool unknown;
};

class OutfileKindTest : public ExchangeTest, public ::testing::WithParamInterface<KindCase> {};

TEST_P(OutfileKindTest, ClassifiesByTheFirstLine) {
    const KindCase& c = GetParam();
    Open(std::string(c.firstLine) + "\r\n:zeile\r\n" + kMarker, Direction::Outfile);
    ReadBlock(in);
    EXPECT_EQ(exchange.specialBlock, c.special) << c.firstLine;
    EXPECT_EQ(run.unknownInformation, c.unknown) << c.firstLine;
    if (c.special) {
        EXPECT_EQ(exchange.bodyStart, 0);
    }
}

// Lines are upper-cased first, and a line with "@" is a message. Four-character lines are special
// only with "I" or "J" second. "#HEAD" and "#OUT" plus more are special, and any other line is
// special and sets unknownInformation.
INSTANTIATE_TEST_SUITE_P(
    FirstLines, OutfileKindTest,
    ::testing::Values(KindCase{"#A12345@XY", false, false}, KindCase{"#HEAD@X", false, false},
                      KindCase{"#CMD", false, false}, KindCase{"#LOG", false, false},
                      KindCase{"#REN", false, false}, KindCase{"#OUT", false, false},
                      KindCase{"#IXY", true, false}, KindCase{"#jab", true, false},
                      KindCase{"#HEAD", true, false}, KindCase{"#head", true, false},
                      KindCase{"#OUTBOX", true, false}, KindCase{"#outx", true, false},
                      KindCase{"#HEADER", true, true}, KindCase{"#XY", true, true},
                      KindCase{"#IXY1", true, true}));

// The marker is checked before the block kind, so no classification runs and unknownInformation
// stays false.
TEST_F(ExchangeTest, MarkerFirstIsAnEmptyLastBlock) {
    for (Direction direction : {Direction::Infile, Direction::Outfile}) {
        Open(kMarker + "#A1@XY\r\n:x\r\n", direction);
        ReadBlock(in);
        EXPECT_EQ(exchange.blockLength, 0);
        EXPECT_TRUE(exchange.atEnd);
        // An Outfile driver copies it as a special block: nothing.
        EXPECT_EQ(exchange.specialBlock, direction == Direction::Outfile);
        EXPECT_FALSE(run.unknownInformation);
    }
}

// Infile blocks skip the kind table, so the body is found at 7, after "#HEAD" CR LF.
TEST_F(ExchangeTest, InfileBlocksAreNeverSpecial) {
    Open("#HEAD\r\n:x\r\n" + kMarker, Direction::Infile);
    ReadBlock(in);
    EXPECT_FALSE(exchange.specialBlock);
    EXPECT_EQ(exchange.bodyStart, 7);
}

// The ":" lines of a special block are not a body; the block runs to the next "#" line.
TEST_F(ExchangeTest, SpecialBlockHasNoBodyAndEndsAtTheNextBlock) {
    std::string head = "#HEAD\r\n:BMAUS\r\n:V8.00\r\n";
    Open(head + kMsg + kMarker, Direction::Outfile);
    ReadBlock(in);
    EXPECT_TRUE(exchange.specialBlock);
    EXPECT_EQ(exchange.blockLength, static_cast<std::int32_t>(head.size()));
    EXPECT_EQ(exchange.bodyStart, 0);
}

// Without lenientBlocks, ReadBlock throws RunStop 21 at location 0 and writes no abort text there.
TEST_F(ExchangeTest, OutfileBlockWithoutHashStopsWithCode21) {
    Open("Kein Block\r\n:x\r\n" + kMarker, Direction::Outfile);
    try {
        ReadBlock(in);
        FAIL() << "no stop";
    } catch (const RunStop& stop) {
        EXPECT_EQ(stop.code, 21);
        EXPECT_EQ(stop.location, 0);
    }
    EXPECT_EQ(console.find("Programm abgebrochen."), std::string::npos);
}

// "ABCD" has four characters with "B" second, so it is ordinary; "Kein Block" matches nothing, so
// it is special and unknown.
TEST_F(ExchangeTest, LenientBlocksClassifyTheRest) {
    options.lenientBlocks = true;
    Open("ABCD\r\n:x\r\n" + kMarker, Direction::Outfile);
    ReadBlock(in);
    EXPECT_FALSE(exchange.specialBlock);  // 4 characters, second one neither I nor J
    Open("Kein Block\r\n:x\r\n" + kMarker, Direction::Outfile);
    ReadBlock(in);
    EXPECT_TRUE(exchange.specialBlock);
    EXPECT_TRUE(run.unknownInformation);
}

// The direction check runs after the window read and before any scan.
TEST_F(ExchangeTest, UndecidedDirectionStopsWithCode22PartA) {
    Open(kMsg + kMarker, Direction::Undecided);
    try {
        ReadBlock(in);
        FAIL() << "no stop";
    } catch (const RunStop& stop) {
        EXPECT_EQ(stop.code, 22);
    }
    EXPECT_NE(console.find("22: Nicht bekannt, ob Infile oder Outfile; Teil A"), std::string::npos);
}

// The file ends with "#A2" and no CR, so windowFill is below 8192. The last line ends at the data,
// a position at windowFill gives "", and the flag stays false.
TEST_F(ExchangeTest, ExtractLineStopsAtCrAt255AndAtTheDataEnd) {
    std::string longLine = "W" + std::string(300, 'l');
    Open("#A1@XY\r\n" + longLine + "\r\n:b\r\n#A2", Direction::Infile);
    ReadWindowAt(in, 0);
    EXPECT_EQ(ExtractLine(1).view(), "A1@XY");
    EXPECT_EQ(ExtractLine(8).size(), 255u);
    EXPECT_EQ(ExtractLine(8).view(), longLine.substr(0, 255));
    std::int32_t last = exchange.windowFill - 3;
    EXPECT_EQ(ExtractLine(last).view(), "#A2");  // never past the bytes read
    EXPECT_EQ(ExtractLine(exchange.windowFill).view(), "");
    bool reaches = true;
    EXPECT_EQ(ExtractLineInWindow(last, reaches).view(), "#A2");
    EXPECT_FALSE(reaches);  // the file ends there, the window does not
}

// The filler ends at 8189, so only ":" and one "z" fit at 8190 and 8191.
TEST_F(ExchangeTest, ExtractLineInWindowTellsALineCutByTheWindowEnd) {
    std::string big = MessageOfSize("A1@XY", 8190) + ":" + std::string(100, 'z') + "\r\n";
    Open(big + kMarker, Direction::Outfile);
    ReadWindowAt(in, 0);
    bool reaches = false;
    EXPECT_EQ(ExtractLineInWindow(8190, reaches).view(), ":z");
    EXPECT_TRUE(reaches);
    EXPECT_EQ(ExtractLineInWindow(8, reaches).view(), "Wlong");
    EXPECT_FALSE(reaches);
}

// The percentage is the share of the file before blockStart, right-aligned
// in three characters, for any file size.
struct ProgressCase {
    std::int64_t blockStart;
    std::int64_t fileSize;
    const char* shown;
};

class ProgressTest : public ExchangeTest, public ::testing::WithParamInterface<ProgressCase> {};

// 59 differs from the fixture clock's second, so ShowProgress prints. percent is blockStart * 100
// / fileSize in 64 bits, truncated (999 gives 99), or 100 for size 0, padded to three characters.
TEST_P(ProgressTest, ShowsThePercentage) {
    exchange.blockStart = GetParam().blockStart;
    exchange.fileSize = GetParam().fileSize;
    exchange.progressSecond = 59;
    ShowProgress();
    EXPECT_EQ(console, GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, ProgressTest,
    ::testing::Values(ProgressCase{0, 1000, "\r  0"}, ProgressCase{999, 1000, "\r 99"},
                      ProgressCase{1000, 1000, "\r100"},
                      ProgressCase{30000000, 40000000, "\r 75"},          // beyond 21,474,836 bytes
                      ProgressCase{3000000000LL, 4000000000LL, "\r 75"},  // beyond 2 GB
                      ProgressCase{0, 0, "\r100"}));

// Nothing prints while the clock's second equals progressSecond. The changed clock prints once and
// stores minute 7 and second 1.
TEST_F(ExchangeTest, ProgressChangesAtMostOncePerSecond) {
    exchange.fileSize = 100;
    exchange.blockStart = 50;
    exchange.progressSecond = 0;  // the clock of the fixture says second 0
    ShowProgress();
    EXPECT_EQ(console, "");
    platform::SetClock([] { return platform::DateTime{2024, 5, 1, 12, 7, 1}; });
    ShowProgress();
    EXPECT_EQ(console, "\r 50");
    EXPECT_EQ(exchange.progressMinute, 7);
    EXPECT_EQ(exchange.progressSecond, 1);
    ShowProgress();
    EXPECT_EQ(console, "\r 50");
}

// IsLineStart reads positions p - 2 and p - 1, so at 0 it uses the look-behind set here. At 1 it
// sees LF and "#", and -1 and 8193 lie outside 0 to 8192.
TEST_F(ExchangeTest, LineStartsIncludeTheLookBehind) {
    char* w = Window();
    w[-2] = '\r';
    w[-1] = '\n';
    w[0] = '#';
    w[1] = 'x';
    EXPECT_TRUE(IsLineStart(0));
    EXPECT_FALSE(IsLineStart(1));
    EXPECT_FALSE(IsLineStart(-1));
    EXPECT_FALSE(IsLineStart(8193));
}

}  // namespace
}  // namespace kw
