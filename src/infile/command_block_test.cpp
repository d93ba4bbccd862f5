#include "infile/command_block.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control/run_state.h"
#include "sidelists/group_names.h"

namespace kw {
namespace {

std::string Lines(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& line : lines) out += line + "\r\n";
    return out;
}

std::string Rewrite(const std::string& block) {
    std::string out;
    RewriteCommandBlock(block, out);
    return out;
}

class CommandBlock : public ::testing::Test {
protected:
    void SetUp() override {
        ResetRunState();
        GroupNameTable = {
            {"gate.a", "MAUS.A"},
            {"gate.b", "MAUS.B"},
            {"Same", "Same"},
            {"case", "CASE"},
            {"MAUS.A", "never.twice"},
        };
    }
    void TearDown() override { GroupNameTable.clear(); }
};

struct LineCase {
    const char* line;
    const char* want;
};

TEST_F(CommandBlock, RenamesEveryGroupForm) {
    options.convertGroups = true;
    const LineCase cases[] = {
        // Plain forms: prefix + name to the end of the line.
        {":G+gate.a", ":G+MAUS.A"},
        {":G-gate.a", ":G-MAUS.A"},
        {":GAgate.a", ":GAMAUS.A"},
        {":GLgate.a", ":GLMAUS.A"},
        {":GQLgate.a", ":GQLMAUS.A"},
        {":GQMgate.b", ":GQMMAUS.B"},
        // Without regard to case, umlaut-free here.
        {":G+GATE.A", ":G+MAUS.A"},
        // A name is mapped once, not along a chain of pairs.
        {":G+MAUS.A", ":G+never.twice"},
        // The rest from the first "=" on is kept byte for byte.
        {":GBgate.a=x=y", ":GBMAUS.A=x=y"},
        {":GCgate.a=", ":GCMAUS.A="},
        {":GMgate.b= 12", ":GMMAUS.B= 12"},
        {":GSgate.a=gate.b", ":GSMAUS.A=gate.b"},
        {":GZgate.a=1", ":GZMAUS.A=1"},
        // Two names: both mapped, but only when the first one changes.
        {":GFgate.a=gate.b", ":GFMAUS.A=MAUS.B"},
        {":GNgate.a=GATE.B", ":GNMAUS.A=MAUS.B"},
        {":GNgate.a=other", ":GNMAUS.A=other"},
        {":GNother=gate.b", ":GNother=gate.b"},
        // ":GU": the prefix runs to the first ">", "<" or "=".
        {":GU>gate.a", ":GU>MAUS.A"},
        {":GU12<gate.b", ":GU12<MAUS.B"},
        {":GUx=gate.a", ":GUx=MAUS.A"},
        {":GU>=gate.a", ":GU>=gate.a"},
        {":GUgate.a", ":GUgate.a"},
        // Forms with "=" that lack it stay.
        {":GBgate.a", ":GBgate.a"},
        {":GNgate.a", ":GNgate.a"},
        // Unknown ":G" forms, other commands, empty names, no pair.
        {":GXgate.a", ":GXgate.a"},
        {":GQgate.a", ":GQgate.a"},
        {":G", ":G"},
        {":G+", ":G+"},
        {":GB=gate.a", ":GB=gate.a"},
        {":g+gate.a", ":g+gate.a"},
        {":Xgate.a", ":Xgate.a"},
        {":G+unknown", ":G+unknown"},
        // A pair whose names are equal leaves the line; one that differs
        // only in case rewrites it with the pair's second name.
        {":G+Same", ":G+Same"},
        {":G+same", ":G+Same"},
        {":G+Case", ":G+CASE"},
        {":IInfo", ":IInfo"},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.line);
        std::string block = Lines({"#CMD", ":Xfirst", c.line, ":Xlast"});
        EXPECT_EQ(Rewrite(block), Lines({"#CMD", ":Xfirst", c.want, ":Xlast"}));
    }
}

TEST_F(CommandBlock, NamesStayWithoutTableOrSwitch) {
    std::string block = Lines({"#CMD", ":G+gate.a", ":IInfo"});
    options.convertGroups = false;
    options.infileCleanup = false;
    EXPECT_EQ(Rewrite(block), block);
    options.convertGroups = true;
    GroupNameTable.clear();
    EXPECT_EQ(Rewrite(block), block);
}

TEST_F(CommandBlock, RemovesInfoLinesWithCleanup) {
    options.infileCleanup = true;
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        std::vector<std::string> want;
    } cases[] = {
        {"one line", {"#CMD", ":G+gate.a", ":IInfo", ":Xrest"}, {"#CMD", ":G+gate.a", ":Xrest"}},
        {"bare :I", {"#CMD", ":I", ":Xrest"}, {"#CMD", ":Xrest"}},
        {"last line", {"#CMD", ":Xa", ":I" + std::string(300, 'i')}, {"#CMD", ":Xa"}},
        {"first command", {"#CMD", ":Ione", ":Itwo", ":Xb"}, {"#CMD", ":Xb"}},
        {"lower case stays", {"#CMD", ":iInfo"}, {"#CMD", ":iInfo"}},
        {"only at a line start", {"#CMD", ":X :I", ":X"}, {"#CMD", ":X :I", ":X"}},
        {"the first line never", {"#CMD :I", ":X"}, {"#CMD :I", ":X"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Rewrite(Lines(c.lines)), Lines(c.want));
    }
    // Without /G the names stay even with a table.
    EXPECT_EQ(Rewrite(Lines({"#CMD", ":G+gate.a"})), Lines({"#CMD", ":G+gate.a"}));
}

TEST_F(CommandBlock, RenamesAndRemovesTogether) {
    options.convertGroups = true;
    options.infileCleanup = true;
    std::string block = Lines({"#CMD", ":IInfo", ":G+gate.a", ":Ix", ":GBgate.b=rest", ":G+x"});
    EXPECT_EQ(Rewrite(block), Lines({"#CMD", ":G+MAUS.A", ":GBMAUS.B=rest", ":G+x"}));
}

TEST_F(CommandBlock, LeavesALineCutByTheBlockEnd) {
    // A block that fills the window may end inside a line; its end is not
    // here, so it is copied as read.
    options.convertGroups = true;
    options.infileCleanup = true;
    std::string block = Lines({"#CMD", ":G+gate.a"}) + ":G+gate.b";
    EXPECT_EQ(Rewrite(block), Lines({"#CMD", ":G+MAUS.A"}) + ":G+gate.b");
    block = Lines({"#CMD", ":Xa"}) + ":Iinfo";
    EXPECT_EQ(Rewrite(block), block);
}

TEST_F(CommandBlock, KeepsBytesOutsideTheLinesItChanges) {
    options.convertGroups = true;
    // A bare CR inside a line is no line end; the bytes pass unchanged.
    std::string block = "#CMD\r\n:Xa\rb\r\n:G+gate.a\r\n\x81\xE1\r\n";
    EXPECT_EQ(Rewrite(block), "#CMD\r\n:Xa\rb\r\n:G+MAUS.A\r\n\x81\xE1\r\n");
}

}  // namespace
}  // namespace kw
