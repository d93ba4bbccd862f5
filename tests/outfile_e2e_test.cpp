// End-to-end runs of Outfile conversions: the converted file byte for byte,
// the saved ID file, the deletion commands and the console.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace {

using e2e::CrLf;
using e2e::ReadBytes;
using e2e::ScratchDir;
using e2e::WriteBytes;

using kw::test::MaskMemory;

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// "Internet ID" line followed by the "#" + Maus-ID line in an ID file.
std::string PairInFile(const std::string& internetId, const std::string& mausId) {
    // This matches only the first two of a pair's three lines, so the test need not know the hash
    // line that follows them.
    return internetId + "\r\n#" + mausId + "\r\n";
}

// The first vector is taken by value, so joining onto kHead leaves the constant unchanged.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The ":D" value is split into date 19960512 and time 1830 when it is written to the error log in
// the unresolved-confirmation test.
const std::vector<std::string> kHead = {"#HEAD", ":BMAUS", ":V7.93", ":D199605121830"};

TEST(OutfileEndToEnd, ConvertsMessagesPartsAndLog) {
    ScratchDir dir;
    const std::vector<std::string> in = kHead + std::vector<std::string>{
        "#A1@KA", "Ifirst@gate.de", "Gde.talk", "AHans @ KA", ":Neues Thema",
        "#A2@KA", "Isecond@gate.de", "Rfirst@gate.de", "Gde.talk", "WRe: Neues Thema", ":Antwort",
        "#A3@KA", "Ithird@gate.de", "Rnowhere@news.de", "Gde.talk", ":Unbekannt",
        "#A4@KA", "Ilong@gate.de", "Gde.rad", ":Teil 1",
        "#A5@KA", "Ilong@gate.de", "Gde.rad", ":Teil 2",
        "#p6@ka", "BP19960101", "WPrivat", ":PM",
        "#LOG", ":#k1", ":Ende"};
    WriteBytes(dir / "OUTFILE.TXT", CrLf(in) + "#\r\n");
    e2e::RunResult r = e2e::Run(dir, {"KETTWERK.IDS", "OUTFILE.TXT", "/W-", "/XV"});
    ASSERT_EQ(r.exitCode, 0) << r.output;

    const std::vector<std::string> want = kHead + std::vector<std::string>{
        "#A1@KA", "Ifirst@gate.de", "AHans @ KA", "Gde.talk", ":Neues Thema",
        "#A2@KA", "-A1@KA", "Isecond@gate.de", "Rfirst@gate.de", "WRe: Neues Thema", "Gde.talk", ":Antwort",
        "#A3@KA", "Ithird@gate.de", "Rnowhere@news.de", "Gde.talk", ":Unbekannt",
        "#A4@KA", "Ilong@gate.de", "Gde.rad", ":Teil 1",
        "#A5@KA", "-A4@KA", "Ilong@gate.de", "Gde.rad", ":Teil 2",
        "#P6@KA", "WPrivat", "BP19960101", ":PM",
        "#LOG", ":#k1", ":Ende"} +
        std::vector<std::string>{":!", ":! KETTWERK V1.68 OS/2",
                                 ":! 5 neue IDs gefunden. Insgesamt sind 5 IDs bekannt.",
                                 ":! 2 Verkettungen erstellt.", ":! 1 Verkettungen nicht erstellt.",
                                 ":! Und das alles in Nullkommanix.", ":!", ":! freier Speicher: MEM", ":!"};
    // MaskMemory puts "MEM" in place of the free-memory figure, which differs from run to run.
    std::string out = MaskMemory(ReadBytes(dir / "OUTFILE.TXT"));
    // The run may take a second.
    const std::string oneSecond = ":! Und das alles in nur 1 Sekunde.";
    if (std::size_t p = out.find(oneSecond); p != std::string::npos)
        out.replace(p, oneSecond.size(), ":! Und das alles in Nullkommanix.");
    EXPECT_EQ(out, CrLf(want) + "#\r\n");

    std::string ids = ReadBytes(dir / "KETTWERK.IDS");
    EXPECT_TRUE(Has(ids, PairInFile("first@gate.de", "A1@KA"))) << ids;
    EXPECT_TRUE(Has(ids, PairInFile("second@gate.de", "A2@KA")));
    EXPECT_TRUE(Has(ids, PairInFile("long@gate.de", "A4@KA")));
    EXPECT_TRUE(Has(ids, PairInFile("long@gate.de (2 [KETTWERK])", "A5@KA")));
    EXPECT_FALSE(Has(ids, "#P6@KA")) << "private mails are not registered";

    std::string console = MaskMemory(r.output);
    EXPECT_TRUE(Has(console, "  0% des Outfiles bearbeitet")) << console;
    // The completion text is padded to overwrite the progress line, and this console ends lines
    // with LF only.
    EXPECT_TRUE(Has(console, "\rOutfile bearbeitet.          \nfreier Speicher: MEM\n")) << console;
}

// A private message adds no pair. With nothing to save, neither KETTWERK.IDS nor its backup is
// created.
TEST(OutfileEndToEnd, NoNewPairLeavesTheIdFileAlone) {
    ScratchDir dir;
    WriteBytes(dir / "OUTFILE.TXT", CrLf({"#P1@KA", "WPrivat", ":PM"}) + "#\r\n");
    e2e::RunResult r = e2e::Run(dir, {"KETTWERK.IDS", "OUTFILE.TXT", "/W-"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_FALSE(e2e::FileThere(dir / "KETTWERK.IDS"));
    EXPECT_FALSE(e2e::FileThere(dir / "KETTWERK.BAK"));
    EXPECT_EQ(ReadBytes(dir / "OUTFILE.TXT"), CrLf({"#P1@KA", "WPrivat", ":PM"}) + "#\r\n");
}

TEST(OutfileEndToEnd, Maus9WithInfoHeadersAndJoinedParts) {
    ScratchDir dir;
    const std::vector<std::string> in = {
        "#A1@KA", "Ilong@gate.de", "Gde.rad", ":Teil 1",
        "#A2@KA", "Ilong@gate.de", "Gde.rad", ":Teil 2",
        "#A3@KA", "Ireply@gate.de", "Rlong@gate.de", "Gde.rad", ":Kommentar zu A1@KA", ":Antwort"};
    WriteBytes(dir / "OUTFILE.TXT", CrLf(in) + "#\r\n");
    e2e::RunResult r = e2e::Run(dir, {"KETTWERK.IDS", "OUTFILE.TXT", "/W-", "/M9+", "/V+", "/XI"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const std::vector<std::string> want = {
        "#long@gate.de", "Ilong@gate.de", "XMausID A1@KA", "XMID long@gate.de",
        "Gde.rad", ":Teil 1",
        // the second part is joined to the first: no header
        ":Teil 2",
        "#reply@gate.de", "Ireply@gate.de", "Rlong@gate.de", "XWildwest A1@KA", "XMausID A3@KA",
        "XneuKV long@gate.de", "XMausKV A1@KA", "XWildwest", "XMID reply@gate.de", "XRID long@gate.de",
        "Gde.rad", ":Kommentar zu long@gate.de", ":Antwort"};
    EXPECT_EQ(ReadBytes(dir / "OUTFILE.TXT"), CrLf(want) + "#\r\n");
}

// /FH removes the HEAD block, and /R- appends no report to the LOG block.
TEST(OutfileEndToEnd, FilterHeadAndNoReport) {
    ScratchDir dir;
    WriteBytes(dir / "OUTFILE.TXT", CrLf(kHead + std::vector<std::string>{"#LOG", ":x"}) + "#\r\n");
    e2e::RunResult r = e2e::Run(dir, {"KETTWERK.IDS", "OUTFILE.TXT", "/W-", "/FH", "/R-"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(ReadBytes(dir / "OUTFILE.TXT"), CrLf({"#LOG", ":x"}) + "#\r\n");
}

TEST(OutfileEndToEnd, UnresolvedConfirmationStopsWithHeadValuesInTheLog) {
    ScratchDir dir;
    WriteBytes(dir / "OUTFILE.TXT",
               CrLf(kHead + std::vector<std::string>{"#LOG", ":#k1", ":=A99@KA"}) + "#\r\n");
    e2e::RunResult r = e2e::Run(dir, {"KETTWERK.IDS", "OUTFILE.TXT", "/W-", "/M9+", "/E+"});
    EXPECT_EQ(r.exitCode, 11);
    EXPECT_TRUE(Has(r.output, "11: \nFehler 11. Bitte ")) << r.output;
    EXPECT_TRUE(Has(r.output, " benachrichtigen.\nProgramm abgebrochen.\n")) << r.output;
    std::string log = ReadBytes(dir / "KETTWERK.ERR");
    EXPECT_TRUE(Has(log, "OUTFILE.TXT vom 19960512 um 1830\r\n")) << log;
    EXPECT_TRUE(e2e::FileThere(dir / "OUTFILE.BAK"));
    EXPECT_FALSE(e2e::FileThere(dir / "KETTWERK.IDS"));
}

// The ELN entry k1 gives the date 960512, so "=A77@KA" becomes date + "." + the lowercased Maus-ID
// + ".maus.de". The used entry is removed and k2 stays.
TEST(OutfileEndToEnd, ConfirmationFromTheElnList) {
    ScratchDir dir;
    WriteBytes(dir / "KETTWERK.ELN", CrLf({"k1", "960512", "k2", "960513"}));
    WriteBytes(dir / "OUTFILE.TXT",
               CrLf(kHead + std::vector<std::string>{"#LOG", ":#k1", ":=A77@KA", ":Ende"}) + "#\r\n");
    e2e::RunResult r = e2e::Run(dir, {"KETTWERK.IDS", "OUTFILE.TXT", "/W-", "/M9+", "/E+", "/R-"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const std::string id = "960512.a77@ka.maus.de";
    EXPECT_EQ(ReadBytes(dir / "OUTFILE.TXT"),
              CrLf(kHead + std::vector<std::string>{"#LOG", ":#k1", ":=" + id, ":Ende"}) + "#\r\n");
    EXPECT_EQ(ReadBytes(dir / "KETTWERK.ELN"), CrLf({"k2", "960513"}));
    EXPECT_TRUE(e2e::FileThere(dir / "KETTWERK.IDS")) << "the confirmed pair is saved";
}

// The shipped examples: an Outfile run, then an Infile run, in a scratch copy.
TEST(OutfileEndToEnd, ShippedExamples) {
    ScratchDir dir;
    // KETTWERK_SOURCE_DIR must be defined by the build. The copies keep the run from changing the
    // shipped files.
    const std::filesystem::path examples = std::filesystem::path(KETTWERK_SOURCE_DIR) / "examples";
    for (const char* name : {"OUTFILE.TXT", "INFILE.TXT", "KETTWERK.IDS", "GRUPPEN.TXT", "LOESCHEN.TXT"})
        std::filesystem::copy_file(examples / name, dir / name);
    std::string original = ReadBytes(dir / "OUTFILE.TXT");

    e2e::RunResult out = e2e::Run(dir, {"KETTWERK.IDS", "OUTFILE.TXT", "/GGRUPPEN.TXT", "/LLOESCHEN.TXT", "/W-"});
    ASSERT_EQ(out.exitCode, 0) << out.output;
    std::string outfile = ReadBytes(dir / "OUTFILE.TXT");
    EXPECT_TRUE(Has(outfile, "#A10003@KA\r\n-A10001@KA\r\nI19960512.10003@ka.gate.example.de\r\n"
                             "R19960512.10001@ka.gate.example.de\r\n"));
    EXPECT_TRUE(Has(outfile, "#A10006@KA\r\n-A10005@KA\r\n"));
    EXPECT_TRUE(Has(outfile, "#A10007@KA\r\n-A10006@KA\r\n"));
    EXPECT_TRUE(Has(outfile, "#A10008@KA\r\n-A9002@KA\r\n"));
    EXPECT_TRUE(Has(outfile, ":\"G+de.comp.lang.c\"\r\n"));
    EXPECT_TRUE(Has(outfile, ":! 8 neue IDs gefunden. Insgesamt sind 10 IDs bekannt.\r\n"));
    // The long message's body passes whole.
    std::size_t tableAt = original.find(":  1  static int");
    ASSERT_NE(tableAt, std::string::npos);
    std::string table = original.substr(tableAt, original.find("#LOG") - tableAt);
    EXPECT_GT(table.size(), 8192u);
    EXPECT_TRUE(Has(outfile, table));
    // The private messages of the examples leave their deletion commands in KETTWERK.DSI, and the
    // group file gains the pair for de.comp.lang.c.
    EXPECT_EQ(ReadBytes(dir / "KETTWERK.DSI"), CrLf({"#P20001@KA", "BX", "#P20002@KA", "BX"}));
    EXPECT_TRUE(Has(ReadBytes(dir / "GRUPPEN.TXT"), "de.comp.lang.c\r\nMAUS.PROG\r\n"));
    std::string ids = ReadBytes(dir / "KETTWERK.IDS");
    // A third message with the same Internet ID is stored with the suffix "(3 [KETTWERK])".
    EXPECT_TRUE(Has(ids, PairInFile("19960512.10005@ka.gate.example.de (3 [KETTWERK])", "A10007@KA")));

    e2e::RunResult in =
        e2e::Run(dir, {"KETTWERK.IDS", "INFILE.TXT", "/M9+", "/GGRUPPEN.TXT", "/LLOESCHEN.TXT", "/W-"});
    ASSERT_EQ(in.exitCode, 0) << in.output;
    std::string infile = ReadBytes(dir / "INFILE.TXT");
    // rfind with start position 0 can only match at position 0, so this checks that the Infile now
    // begins with the DSI commands.
    EXPECT_EQ(infile.rfind("#P20001@KA\r\nBX\r\n#P20002@KA\r\nBX\r\n#CMD\r\n", 0), 0u) << infile;
    EXPECT_TRUE(Has(infile, "-A10001@KA\r\nR<19960512.10001@ka.gate.example.de>\r\n"));
    EXPECT_TRUE(Has(infile, "-A10005@KA\r\n"));
    EXPECT_TRUE(Has(infile, ":Kommentar zu A10002@KA in der Gruppe MAUS.PROG\r\n"));
    EXPECT_TRUE(Has(infile, "-nicht@gefunden [Kettwerk]\r\n"));
}

}  // namespace
