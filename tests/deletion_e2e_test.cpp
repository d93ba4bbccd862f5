// Old private mails, end to end: an Outfile run with /L on a fixed date
// collects deletion commands in KETTWERK.DSI, the next Infile run with /L
// puts them in front of the new Infile.
#include <gtest/gtest.h>

#include "e2e_support.h"

namespace {

using e2e::CrLf;
using e2e::ReadBytes;
using e2e::WriteBytes;

const char* const kFaketime = "/usr/bin/faketime";

// The program on a fixed day. AddressSanitizer wants its runtime first
// among the preloaded libraries; faketime's preload comes before it.
e2e::RunResult RunOn(const e2e::ScratchDir& dir, const std::string& day,
                     const std::vector<std::string>& args) {
    return e2e::Run(dir, args, {{"ASAN_OPTIONS", "verify_asan_link_order=0"}}, "",
                    {kFaketime, day + " 12:00:00"});
}

TEST(DeletionChain, OldMailsOfTheOutfileReachTheNextInfile) {
    if (!e2e::FileThere(kFaketime)) GTEST_SKIP() << "faketime is not installed";
    e2e::ScratchDir dir;
    ::mkdir((dir / "box").c_str(), 0755);
    WriteBytes(dir / "box/LOESCHEN.TXT", CrLf({"Private Mitteilungen (P) := 10"}));
    // On 10 May 1996 ten days give the cutoff 19960430: the mail of the
    // 29th goes, the one of the cutoff day stays; the class S has no
    // limit, and a message in a group is never a private mail.
    WriteBytes(dir / "OUTFILE.TXT",
               CrLf({"#P1@KA", "BP19960429", "WAlt", ":eins",
                     "#P2@KA", "BP19960430", "WStichtag", ":zwei",
                     "#P3@KA", "BS19950101", "WSysop", ":drei",
                     "#A4@KA", "BP19950101", "GMAUS.TEST", "WGruppe", ":vier",
                     "#"}));

    auto out = RunOn(dir, "1996-05-10",
                     {"KETTWERK.IDS", "OUTFILE.TXT", "/W-", "/Lbox/LOESCHEN.TXT", "/XD"});
    ASSERT_EQ(out.exitCode, 0) << out.output;
    EXPECT_NE(out.output.find("Outfile bearbeitet.          \nP: 1/2\n"), std::string::npos)
        << out.output;
    const std::string commands = CrLf({"#P1@KA", "BX"});
    EXPECT_EQ(ReadBytes(dir / "box/KETTWERK.DSI"), commands);
    EXPECT_FALSE(e2e::FileThere(dir / "KETTWERK.DSI"));

    const std::string infile = CrLf({"#news-1@example.org", "WHallo", "GMAUS.TEST", ":Text", "#"});
    WriteBytes(dir / "INFILE.TXT", infile);
    auto in = RunOn(dir, "1996-05-10", {"KETTWERK.IDS", "INFILE.TXT", "/W-", "/Lbox/LOESCHEN.TXT"});
    ASSERT_EQ(in.exitCode, 0) << in.output;
    EXPECT_EQ(ReadBytes(dir / "INFILE.TXT"), commands + infile);
    // The commands stay for every further Infile run until the next Outfile run.
    EXPECT_EQ(ReadBytes(dir / "box/KETTWERK.DSI"), commands);

    // A day later the cutoff moves on, and the next Outfile run writes the
    // file anew.
    WriteBytes(dir / "OUTFILE.TXT", CrLf({"#P2@KA", "BP19960430", "WStichtag", ":zwei", "#"}));
    auto later = RunOn(dir, "1996-05-11",
                       {"KETTWERK.IDS", "OUTFILE.TXT", "/W-", "/Lbox/LOESCHEN.TXT"});
    ASSERT_EQ(later.exitCode, 0) << later.output;
    EXPECT_EQ(ReadBytes(dir / "box/KETTWERK.DSI"), CrLf({"#P2@KA", "BX"}));
}

TEST(DeletionChain, WithoutOldMailsTheFileIsEmptyAndTheInfileUnchanged) {
    if (!e2e::FileThere(kFaketime)) GTEST_SKIP() << "faketime is not installed";
    e2e::ScratchDir dir;
    WriteBytes(dir / "LOESCHEN.TXT", CrLf({"(P):=30"}));
    WriteBytes(dir / "OUTFILE.TXT", CrLf({"#P1@KA", "BP19960501", "WNeu", ":eins", "#"}));
    auto out = RunOn(dir, "1996-05-10", {"KETTWERK.IDS", "OUTFILE.TXT", "/W-", "/LLOESCHEN.TXT"});
    ASSERT_EQ(out.exitCode, 0) << out.output;
    EXPECT_TRUE(e2e::FileThere(dir / "KETTWERK.DSI"));
    EXPECT_EQ(ReadBytes(dir / "KETTWERK.DSI"), "");

    const std::string infile = CrLf({"#news-1@example.org", "WHallo", "GMAUS.TEST", ":Text", "#"});
    WriteBytes(dir / "INFILE.TXT", infile);
    auto in = RunOn(dir, "1996-05-10", {"KETTWERK.IDS", "INFILE.TXT", "/W-", "/LLOESCHEN.TXT"});
    ASSERT_EQ(in.exitCode, 0) << in.output;
    EXPECT_EQ(ReadBytes(dir / "INFILE.TXT"), infile);
}

}  // namespace
