/*
 * Checks how the first body line of a block becomes the chain record and kv, and how WriteMessage
 * rebuilds that line. Each fixture test calls Open, ReadBlock and ParseMessage in that order, then
 * reads message.chain and message.kv or writes the message and compares Written() with the
 * expected bytes. Recognition depends on the line's form, the run direction and the maus9 and
 * externalMausIds options. The rebuild takes kv and the group from the record and keeps the parsed
 * form and quoting. ParseChainGroup is also tested alone on a bare ChainRecord.
 */
#include "frontend/chain_line.h"

#include <gtest/gtest.h>

#include <string>

#include "frontend/frontend_test_support.h"

namespace kw {
namespace {

using test::ExchangeTest;

// Ends each input after the block under test; Written() is compared without it, since WriteMessage
// writes only the message.
const std::string kMarker = "#\r\n";

// Recognition of the first body line by form, ID rules and run.
struct RecognitionCase {
    const char* name;
    std::string line;
    Direction direction;
    bool maus9;
    bool external;
    // present and kv are always checked; form, group and quoted are checked only when present is
    // true.
    bool present;
    const char* kv;
    // As the cases pair them: 1 is the plain "Kommentar zu" line, 2 the same wrapped in quotes
    // after the colon, and 3 the ":-" short line.
    int form;
    const char* group;
    bool quoted;
};

class ChainRecognitionTest : public ExchangeTest,
                             public ::testing::WithParamInterface<RecognitionCase> {};

TEST_P(ChainRecognitionTest, TakesIdAndGroup) {
    const RecognitionCase& c = GetParam();
    options.maus9 = c.maus9;
    options.externalMausIds = c.external;
    // The tested line follows the header lines "#A1@XY" and "Ww", so it starts at the body start
    // that ReadBlock finds; ":rest" is ordinary body text.
    Open("#A1@XY\r\nWw\r\n" + c.line + "\r\n:rest\r\n" + kMarker, c.direction);
    ReadBlock(in);
    ParseMessage();
    EXPECT_EQ(message.chain.present, c.present);
    EXPECT_EQ(message.kv.view(), c.kv);
    if (!c.present) return;
    EXPECT_EQ(message.chain.form, c.form);
    EXPECT_EQ(message.chain.group.view(), c.group);
    EXPECT_EQ(message.chain.quotedGroup, c.quoted);
    // consumed counts the line plus its CR LF: ":-A12@XY" has 8 characters, so 10.
    EXPECT_EQ(message.chain.consumed, static_cast<std::int32_t>(c.line.size() + 2));
}

constexpr Direction kOut = Direction::Outfile;
constexpr Direction kIn = Direction::Infile;

// A blank before "@" is dropped from kv, a group in quotes sets quoted, and the ID ends at the
// first blank. With maus9 the dash line is refused in both directions. An angle-bracket ID is
// refused in an Outfile run and in an Infile run without externalMausIds. An empty ID after ":-"
// or no blank after "zu" is not a chain line with both options set.
INSTANTIATE_TEST_SUITE_P(
    Lines, ChainRecognitionTest,
    ::testing::Values(
        RecognitionCase{"Plain", ":Kommentar zu A12@XY", kOut, false, false, true, "A12@XY", 1, "", false},
        RecognitionCase{"PlainWithGroup", ":Kommentar zu A12@XY in der Gruppe MAUS.TALK", kOut, false,
                        false, true, "A12@XY", 1, "MAUS.TALK", false},
        RecognitionCase{"BlankBeforeAt", ":Kommentar zu A12 @XY in der Gruppe G", kIn, false, false, true,
                        "A12@XY", 1, "G", false},
        RecognitionCase{"QuotedGroup", ":Kommentar zu A12@XY in der Gruppe \"Mit Blank\"", kOut, false,
                        false, true, "A12@XY", 1, "Mit Blank", true},
        RecognitionCase{"QuotedForm", ":\"Kommentar zu P7@Q\"", kIn, false, false, true, "P7@Q", 2, "",
                        false},
        RecognitionCase{"QuotedFormPlainGroup", ":\"Kommentar zu A1@XY in der Gruppe G.H\"", kOut, false,
                        false, true, "A1@XY", 2, "G.H", false},
        RecognitionCase{"QuotedFormQuotedGroup", ":\"Kommentar zu A1@XY in der Gruppe \"G H\"\"", kOut,
                        false, false, true, "A1@XY", 2, "G H", true},
        RecognitionCase{"Short", ":-A12@XY", kOut, false, false, true, "A12@XY", 3, "", false},
        RecognitionCase{"ShortWithGroup", ":-A12@XY in der Gruppe G", kIn, false, false, true, "A12@XY",
                        3, "G", false},
        RecognitionCase{"DashesOutfile", ":------", kOut, true, false, false, "", 0, "", false},
        RecognitionCase{"DashesInfileM9E", ":------", kIn, true, true, false, "", 0, "", false},
        RecognitionCase{"InternetIdOutfile", ":Kommentar zu <abc@host.de>", kOut, true, false, false, "",
                        0, "", false},
        RecognitionCase{"InternetIdInfileM9", ":Kommentar zu <abc@host.de>", kIn, true, false, false, "",
                        0, "", false},
        RecognitionCase{"InternetIdInfileM9E", ":Kommentar zu <abc@host.de> in der Gruppe G", kIn, true,
                        true, true, "<abc@host.de>", 1, "G", false},
        RecognitionCase{"WordInfileM9E", ":Kommentar zu irgendwas mehr", kIn, true, true, true,
                        "irgendwas", 1, "", false},
        RecognitionCase{"EmptyIdNever", ":- hallo", kIn, true, true, false, "", 0, "", false},
        RecognitionCase{"NoForm", ":Kommentar zuA1@XY", kIn, true, true, false, "", 0, "", false},
        RecognitionCase{"NotAtBodyStart", ":Text", kOut, false, false, false, "", 0, "", false}),
    [](const auto& info) { return std::string(info.param.name); });

// ":Hallo" is the first body line, so the chain text on the next line is never examined.
TEST_F(ExchangeTest, ChainLineIsOnlyTheFirstBodyLine) {
    Open("#A1@XY\r\n:Hallo\r\n:Kommentar zu A12@XY\r\n" + kMarker, Direction::Outfile);
    ReadBlock(in);
    ParseMessage();
    EXPECT_FALSE(message.chain.present);
    EXPECT_TRUE(message.kv.empty());
}

// The "-A5@XY" header line sets kv and the body chain line is left unrecognized; writing keeps
// both lines exactly as read.
TEST_F(ExchangeTest, DashHeaderLineWins) {
    std::string bytes = "#A1@XY\r\n-A5@XY\r\nWw\r\n:Kommentar zu A9@XY in der Gruppe G\r\n:t\r\n";
    Open(bytes + kMarker, Direction::Outfile);
    ReadBlock(in);
    ParseMessage();
    EXPECT_FALSE(message.chain.present);
    EXPECT_EQ(message.kv.view(), "A5@XY");
    WriteMessage(out);
    EXPECT_EQ(Written(), bytes);  // chain line unchanged in the body, "-" line from the header
}

// An unchanged chain line is rebuilt identically, and no "-" line appears.
class UnchangedChainTest : public ExchangeTest,
                           public ::testing::WithParamInterface<std::string> {};

// Both directions must return the input bytes, so for every form and quoting the rebuilt text
// matches the parsed line.
TEST_P(UnchangedChainTest, IsRebuiltIdentically) {
    std::string bytes = "#A1@XY\r\nWw\r\nGg\r\n" + GetParam() + "\r\n:text\r\n";
    for (Direction direction : {Direction::Infile, Direction::Outfile}) {
        Open(bytes + kMarker, direction);
        ReadBlock(in);
        ParseMessage();
        ASSERT_TRUE(message.chain.present) << GetParam();
        WriteMessage(out);
        EXPECT_EQ(Written(), bytes);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Forms, UnchangedChainTest,
    ::testing::Values(":Kommentar zu A12@XY", ":Kommentar zu A12@XY in der Gruppe MAUS.TALK",
                      ":Kommentar zu A12@XY in der Gruppe \"Mit Blank\"", ":\"Kommentar zu A12@XY\"",
                      ":\"Kommentar zu A12@XY in der Gruppe G.H\"",
                      ":\"Kommentar zu A12@XY in der Gruppe \"G H\"\"", ":-A12@XY",
                      ":-P3@Q in der Gruppe \"Z\""));

// line is parsed in an Infile run, kv and group then replace the parsed values, and rebuilt is the
// line expected in its place.
struct RebuildCase {
    const char* name;
    std::string line;
    const char* kv;
    const char* group;
    std::string rebuilt;
};

class ChainRebuildTest : public ExchangeTest, public ::testing::WithParamInterface<RebuildCase> {};

TEST_P(ChainRebuildTest, CarriesTheConvertedValues) {
    const RebuildCase& c = GetParam();
    Open("#A1@XY\r\nWw\r\n" + c.line + "\r\n:text\r\n" + kMarker, Direction::Infile);
    ReadBlock(in);
    ParseMessage();
    ASSERT_TRUE(message.chain.present);
    message.kv = c.kv;
    message.chain.group = c.group;
    WriteMessage(out);
    EXPECT_EQ(Written(), "#A1@XY\r\nWw\r\n" + c.rebuilt + "\r\n:text\r\n");
}

// Only kv and the group are written: "(alt)" and the blank before "@" vanish. A group parsed in
// quotes stays quoted when replaced, the quoted form closes after the group, and an empty kv still
// leaves the blank after "zu".
INSTANTIATE_TEST_SUITE_P(
    Values, ChainRebuildTest,
    ::testing::Values(
        RebuildCase{"Plain", ":Kommentar zu A12 @XY (alt)", "B7@QQ", "", ":Kommentar zu B7@QQ"},
        RebuildCase{"QuotedGroupKept", ":Kommentar zu A12@XY in der Gruppe \"alt\"", "B7@QQ", "neu",
                    ":Kommentar zu B7@QQ in der Gruppe \"neu\""},
        RebuildCase{"QuotedForm", ":\"Kommentar zu A12@XY in der Gruppe G\"", "B7@QQ", "H",
                    ":\"Kommentar zu B7@QQ in der Gruppe H\""},
        RebuildCase{"Short", ":-A12@XY", "B7@QQ", "", ":-B7@QQ"},
        RebuildCase{"EmptyKvKeepsGroup", ":Kommentar zu A12@XY in der Gruppe G", "", "G",
                    ":Kommentar zu  in der Gruppe G"},
        RebuildCase{"EmptyKv", ":Kommentar zu A12@XY", "", "", ":Kommentar zu "}),
    [](const auto& info) { return std::string(info.param.name); });

// The written line, colon included, would be 35 + 250 = 285 characters; only its first 255 appear
// before the CR LF.
TEST_F(ExchangeTest, RebuiltChainLineIsCutAt255) {
    Open("#A1@XY\r\nWw\r\n:Kommentar zu A12@XY\r\n:text\r\n" + kMarker, Direction::Infile);
    ReadBlock(in);
    ParseMessage();
    message.chain.group = std::string(250, 'g');
    WriteMessage(out);
    std::string line = std::string(":Kommentar zu A12@XY in der Gruppe ") + std::string(250, 'g');
    EXPECT_EQ(Written(), "#A1@XY\r\nWw\r\n" + line.substr(0, 255) + "\r\n:text\r\n");
}

// The ">" lines start neither a block nor a body, so the chain line is still the first body line.
// The notice goes after "Ww" and ahead of them.
TEST_F(ExchangeTest, QuoteLinesBeforeTheChainLineStayInFront) {
    Open("#A1@XY\r\nWw\r\n>q1\r\n>q2\r\n:Kommentar zu A9@XY\r\n:t\r\n" + kMarker, Direction::Outfile);
    ReadBlock(in);
    ParseMessage();
    ASSERT_TRUE(message.chain.present);
    message.kv = "A8@XY";
    message.notice = "N";
    WriteMessage(out);
    EXPECT_EQ(Written(),
              "#A1@XY\r\nWw\r\n:>>>Kettwerk: N<<<\r\n>q1\r\n>q2\r\n:Kommentar zu A8@XY\r\n:t\r\n");
}

// The block ends right after the short chain line, with no further body line, and is still written
// back unchanged.
TEST_F(ExchangeTest, ChainLineAsTheOnlyBodyLine) {
    std::string bytes = "#A1@XY\r\nWw\r\n:-A9@XY\r\n";
    Open(bytes + kMarker, Direction::Infile);
    ReadBlock(in);
    ParseMessage();
    WriteMessage(out);
    EXPECT_EQ(Written(), bytes);
}

struct GroupCase {
    std::string line;
    int form;
    const char* group;
    bool quoted;
};

class ChainGroupTest : public ::testing::TestWithParam<GroupCase> {};

// The record starts with group "vorher" and quotedGroup true, so each case shows that both values
// are replaced, not kept.
TEST_P(ChainGroupTest, TakesTheGroupPart) {
    ChainRecord chain;
    chain.form = static_cast<std::uint8_t>(GetParam().form);
    chain.group = "vorher";
    chain.quotedGroup = true;
    ParseChainGroup(GetParam().line, chain);
    EXPECT_EQ(chain.group.view(), GetParam().group);
    EXPECT_EQ(chain.quotedGroup, GetParam().quoted);
}

// No group word after "in der Gruppe" gives an empty group, and a lone or doubled quote gives an
// empty quoted one. In form 2 the quote closing the line is dropped, while in form 1 a trailing
// quote stays. Only the first "in der Gruppe" splits.
INSTANTIATE_TEST_SUITE_P(
    Lines, ChainGroupTest,
    ::testing::Values(GroupCase{":Kommentar zu A1@X", 1, "", false},
                      GroupCase{":Kommentar zu A1@X in der Gruppe", 1, "", false},
                      GroupCase{":Kommentar zu A1@X in der Gruppe G", 1, "G", false},
                      GroupCase{":Kommentar zu A1@X in der Gruppe \"", 1, "", true},
                      GroupCase{":Kommentar zu A1@X in der Gruppe \"\"", 1, "", true},
                      GroupCase{":\"Kommentar zu A1@X in der Gruppe G\"", 2, "G", false},
                      GroupCase{":\"Kommentar zu A1@X in der Gruppe \"\"", 2, "", true},
                      GroupCase{":Kommentar zu A1@X in der Gruppe G\"", 1, "G\"", false},
                      GroupCase{":-A1@X in der Gruppe in der Gruppe B", 3, "in der Gruppe B", false}));

}  // namespace
}  // namespace kw
