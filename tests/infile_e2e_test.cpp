// End-to-end runs of Infile conversions on small fixture files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e_support.h"

namespace {

using e2e::CrLf;
using e2e::ReadBytes;
using e2e::WriteBytes;

// An ID file in the current layout; the hash lines hold 0, so the loader
// computes the hashes itself.
std::string IdFile(const std::string& flags, const std::vector<std::pair<std::string, std::string>>& pairs) {
    // Each pair takes three lines after the version line and the flags line: the Internet ID, the
    // Maus-ID behind "#", and the hash line. With kPairs that makes 2 + 2 × 3 = 8 lines.
    std::vector<std::string> lines = {"V1.67", flags};
    for (const auto& [internetId, mausId] : pairs) {
        lines.push_back(internetId);
        lines.push_back("#" + mausId);
        lines.push_back("]@@@@:@@@@");
    }
    return CrLf(lines);
}

const std::vector<std::pair<std::string, std::string>> kPairs = {
    {"known@host.example", "A1@XY"},
    {"other@host.example", "A2@XY"},
};

// The first two lines of a file.
std::string HeadLines(const std::string& bytes) {
    // The result keeps the second line's own CR LF, so it can be compared with CrLf of two lines.
    // With no CR LF at all, the whole text comes back. With only one, everything up to the end
    // comes back.
    std::size_t first = bytes.find("\r\n");
    if (first == std::string::npos) return bytes;
    std::size_t second = bytes.find("\r\n", first + 2);
    return bytes.substr(0, second == std::string::npos ? bytes.size() : second + 2);
}

// The program ends the progress display by overwriting it after a carriage return. The searched
// text is 1 + 18 + 11 = 30 bytes long, so lineEnd is the first byte after the padding. Either LF
// or CR LF may end that line, and the free-memory line must come somewhere after it.
bool HasClosingLines(const std::string& output) {
    std::size_t done = output.find("\rInfile bearbeitet.           ");
    if (done == std::string::npos) return false;
    std::size_t lineEnd = done + 30;
    if (output.compare(lineEnd, 1, "\n") != 0 && output.compare(lineEnd, 2, "\r\n") != 0) return false;
    return output.find("freier Speicher: ", lineEnd) != std::string::npos;
}

// With /M9+ a known "-" Internet ID becomes the Maus-ID, and the Internet ID moves into an
// "R<...>" line in front of W and G. An unknown one becomes "-nicht@gefunden [Kettwerk]" plus an R
// line. The warning is inserted as the first body line only when there is a body (msg2, not msg3).
// msg4's "R<old...>" and "-" lines give way to a single R line for the "-" ID.
TEST(InfileRun, ResolvesRepliesAndCopiesACommandBlock) {
    e2e::ScratchDir dir;
    WriteBytes(dir / "KETTWERK.IDS", IdFile("@@@@", kPairs));
    std::string infile = CrLf({
        "#msg1@gate.example",
        "WRe: Hallo",
        "Gmaus.test",
        "-known@host.example",
        ":Zeile 1",
        ":Zeile 2",
        "#msg2@gate.example",
        "-gone@host.example",
        "WFrage",
        ":Text",
        "#msg3@gate.example",
        "-gone2@host.example",
        "WOhne Text",
        "#msg4@gate.example",
        "Gmaus.test",
        "-gone@host.example",
        "R<old@host.example>",
        ":Text",
        "#CMD",
        ":G+gate.a",
        ":IInfo",
        "#",
    });
    WriteBytes(dir / "INFILE.TXT", infile);
    e2e::RunResult r = e2e::Run(dir, {"KETTWERK.IDS", "INFILE.TXT", "/M9+", "/W-"});
    // ASSERT stops the test here, so the byte comparisons never run against a failed run. The
    // streamed output shows the console text on failure.
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(ReadBytes(dir / "INFILE.TXT"), CrLf({
        "#msg1@gate.example",
        "-A1@XY",
        "R<known@host.example>",
        "WRe: Hallo",
        "Gmaus.test",
        ":Zeile 1",
        ":Zeile 2",
        "#msg2@gate.example",
        "-nicht@gefunden [Kettwerk]",
        "R<gone@host.example>",
        "WFrage",
        ":>>>Kettwerk: Original-ID nicht gefunden; bitte Wildwestverkettung benutzen!<<<",
        ":Text",
        "#msg3@gate.example",
        "-nicht@gefunden [Kettwerk]",
        "R<gone2@host.example>",
        "WOhne Text",
        "#msg4@gate.example",
        "R<gone@host.example>",
        "Gmaus.test",
        ":Text",
        "#CMD",
        ":G+gate.a",
        ":IInfo",
        "#",
    }));
    // The command block marks the ID file, which is saved quietly.
    std::string ids = ReadBytes(dir / "KETTWERK.IDS");
    // Only the version and flags lines are compared. The pairs are then found anywhere in the
    // file, because the saved order of pairs is not checked.
    EXPECT_EQ(HeadLines(ids), CrLf({"V1.67", "@@@A"}));
    EXPECT_NE(ids.find(CrLf({"known@host.example", "#A1@XY"})), std::string::npos);
    EXPECT_NE(ids.find(CrLf({"other@host.example", "#A2@XY"})), std::string::npos);
    // The backup holds the ID file exactly as written before the run.
    EXPECT_EQ(ReadBytes(dir / "KETTWERK.BAK"), IdFile("@@@@", kPairs));
    EXPECT_EQ(r.output.find("gespeichert"), std::string::npos) << r.output;
    // The Infile's backup keeps the unconverted input, and no INFILE.NEU is left in the folder
    // afterwards.
    EXPECT_EQ(ReadBytes(dir / "INFILE.BAK"), infile);
    EXPECT_FALSE(e2e::FileThere(dir / "INFILE.NEU"));
    // Console.
    EXPECT_NE(r.output.find("  0% des Infiles bearbeitet"), std::string::npos) << r.output;
    EXPECT_TRUE(HasClosingLines(r.output)) << r.output;
}

TEST(InfileRun, WithoutMaus9TheReferenceComesFromTheStore) {
    e2e::ScratchDir dir;
    WriteBytes(dir / "KETTWERK.IDS", IdFile("@@@@", kPairs));
    WriteBytes(dir / "INFILE.TXT", CrLf({
        "#msg1@gate.example",
        "Gmaus.test",
        ":Kommentar zu A2@XY in der Gruppe maus.test",
        ":Text",
        "#msg2@gate.example",
        "-A9@XY",
        "R<stale@host.example>",
        "Gmaus.test",
        ":Text",
        "#",
    }));
    e2e::RunResult r = e2e::Run(dir, {"KETTWERK.IDS", "INFILE.TXT", "/W-", "/B-"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(ReadBytes(dir / "INFILE.TXT"), CrLf({
        "#msg1@gate.example",
        "R<other@host.example>",
        "Gmaus.test",
        ":Kommentar zu A2@XY in der Gruppe maus.test",
        ":Text",
        "#msg2@gate.example",
        "-A9@XY",
        "Gmaus.test",
        ":Text",
        "#",
    }));
    // No command block: the ID file is not written.
    EXPECT_EQ(ReadBytes(dir / "KETTWERK.IDS"), IdFile("@@@@", kPairs));
    // The ID file is not written, so no KETTWERK.BAK appears either.
    EXPECT_FALSE(e2e::FileThere(dir / "KETTWERK.BAK"));
}

// With /E+ each "E" line's text is recorded in KETTWERK.ELN under the message ID. A bracketed ID
// in a "Kommentar zu" line becomes its Maus-ID without brackets; an unknown one is left as empty
// text, hence the double space. A "-" chain line inside the body (msg3) is treated like a header
// one: the warning goes in front and the ID is replaced.
TEST(InfileRun, ExternalIdsAndBracketedChainLines) {
    e2e::ScratchDir dir;
    WriteBytes(dir / "KETTWERK.IDS", IdFile("@@@@", kPairs));
    WriteBytes(dir / "INFILE.TXT", CrLf({
        "#msg1@gate.example",
        "Gmaus.test",
        "EX1",
        ":Kommentar zu <known@host.example> in der Gruppe \"maus.test\"",
        ":Text",
        "#msg2@gate.example",
        "Gmaus.test",
        "EX2",
        ":Kommentar zu <gone@host.example> in der Gruppe maus.test",
        ":Text",
        "#msg3@gate.example",
        "EX3",
        ":-gone@host.example",
        ":Text",
        "#",
    }));
    e2e::RunResult r = e2e::Run(dir, {"KETTWERK.IDS", "INFILE.TXT", "/M9+", "/E+", "/W-"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(ReadBytes(dir / "INFILE.TXT"), CrLf({
        "#msg1@gate.example",
        "R<known@host.example>",
        "EX1",
        "Gmaus.test",
        ":Kommentar zu A1@XY in der Gruppe \"maus.test\"",
        ":Text",
        "#msg2@gate.example",
        "R<gone@host.example>",
        "EX2",
        "Gmaus.test",
        ":Kommentar zu  in der Gruppe maus.test",
        ":Text",
        "#msg3@gate.example",
        "R<gone@host.example>",
        "EX3",
        ":>>>Kettwerk: Original-ID nicht gefunden; bitte Wildwestverkettung benutzen!<<<",
        ":-nicht@gefunden [Kettwerk]",
        ":Text",
        "#",
    }));
    // Each ELN entry is two lines: the message ID without its "#", then the "E" line without its
    // leading "E" ("EX1" gives "X1").
    EXPECT_EQ(ReadBytes(dir / "KETTWERK.ELN"), CrLf({
        "msg1@gate.example", "X1",
        "msg2@gate.example", "X2",
        "msg3@gate.example", "X3",
    }));
}

TEST(InfileRun, ElnListIsSavedWithItsBackup) {
    e2e::ScratchDir dir;
    WriteBytes(dir / "KETTWERK.IDS", IdFile("@@@@", kPairs));
    std::string before = CrLf({"old@gate.example", "X0"});
    WriteBytes(dir / "KETTWERK.ELN", before);
    WriteBytes(dir / "INFILE.TXT", CrLf({
        "#msg1@gate.example",
        "Gmaus.test",
        "EX1",
        ":Text",
        "#old@gate.example",
        "Gmaus.test",
        "EX0",
        ":Text",
        "#",
    }));
    e2e::RunResult r = e2e::Run(dir, {"KETTWERK.IDS", "INFILE.TXT", "/M9+", "/E+", "/W-"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(ReadBytes(dir / "KETTWERK.ELN"), CrLf({"old@gate.example", "X0", "msg1@gate.example", "X1"}));
    EXPECT_EQ(ReadBytes(dir / "KETTWERK.EBK"), before);
}

// With 255 entries already listed, one more new message gives exit code 10. INFILE.BAK still
// matches the input, so the backup is made before the list overflows.
TEST(InfileRun, FullElnListStopsWithCode10) {
    e2e::ScratchDir dir;
    WriteBytes(dir / "KETTWERK.IDS", IdFile("@@@@", kPairs));
    std::vector<std::string> eln;
    for (int i = 0; i < 255; ++i) {
        eln.push_back("k" + std::to_string(i) + "@gate.example");
        eln.push_back("X");
    }
    WriteBytes(dir / "KETTWERK.ELN", CrLf(eln));
    std::string infile = CrLf({"#msg1@gate.example", "Gmaus.test", "EX1", ":Text", "#"});
    WriteBytes(dir / "INFILE.TXT", infile);
    e2e::RunResult r = e2e::Run(dir, {"KETTWERK.IDS", "INFILE.TXT", "/M9+", "/E+", "/W-"});
    EXPECT_EQ(r.exitCode, 10);
    EXPECT_NE(r.output.find("10: Zuviele neue Mitteilungen im Infile."), std::string::npos) << r.output;
    EXPECT_EQ(ReadBytes(dir / "INFILE.BAK"), infile);
}

TEST(InfileRun, RewritesCommandBlocksWithGroupsAndCleanup) {
    e2e::ScratchDir dir;
    WriteBytes(dir / "KETTWERK.IDS", IdFile("@@A@", kPairs));
    WriteBytes(dir / "GRUPPEN.TXT", CrLf({"gate.b", "MAUS.B", "gate.a", "MAUS.A", "MAUS.A", "never"}));
    WriteBytes(dir / "INFILE.TXT", CrLf({
        "#CMD",
        ":G+GATE.A",
        ":IInfo",
        ":GBgate.b=rest=x",
        ":GNgate.a=gate.b",
        ":GU>gate.a",
        ":Xgate.a",
        "#msg1@gate.example",
        "Ggate.a",
        "Ggate.b",
        "AEmpf",
        "D12345",
        ":Kommentar zu A1@XY in der Gruppe gate.b",
        ":Text",
        "#msg2@gate.example",
        "AEmpf",
        "D12345",
        "WRe: Re^2: Termin",
        ":Text",
        "#CMD",
        ":I",
        ":GQLGATE.B",
        "#",
    }));
    e2e::RunResult r = e2e::Run(dir, {"KETTWERK.IDS", "INFILE.TXT", "/GGRUPPEN.TXT", "/XW", "/FR", "/W-"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(ReadBytes(dir / "INFILE.TXT"), CrLf({
        "#CMD",
        ":G+MAUS.A",
        ":GBMAUS.B=rest=x",
        ":GNMAUS.A=MAUS.B",
        ":GU>MAUS.A",
        ":Xgate.a",
        "#msg1@gate.example",
        "R<known@host.example>",
        "D12345",
        "AEmpf",
        "GMAUS.A",
        "GMAUS.B",
        ":Kommentar zu A1@XY in der Gruppe MAUS.B",
        ":Text",
        "#msg2@gate.example",
        "AEmpf",
        "WTermin",
        ":Text",
        "#CMD",
        ":GQLMAUS.B",
        "#",
    }));
    // Two command blocks: bit 0 is set once, the other bits stay.
    EXPECT_EQ(HeadLines(ReadBytes(dir / "KETTWERK.IDS")), CrLf({"V1.67", "@@AA"}));
    // The group file is read, not rewritten.
    EXPECT_EQ(ReadBytes(dir / "GRUPPEN.TXT"),
              CrLf({"gate.b", "MAUS.B", "gate.a", "MAUS.A", "MAUS.A", "never"}));
}

// The flags line already ends in "A", so the command block changes nothing. Neither the ID file
// nor the Infile is rewritten, and no backup is made.
TEST(InfileRun, IdFileWithBitZeroIsNotSavedAgain) {
    e2e::ScratchDir dir;
    std::string ids = IdFile("@@@A", kPairs);
    WriteBytes(dir / "KETTWERK.IDS", ids);
    std::string infile = CrLf({"#CMD", ":G+gate.a", "#"});
    WriteBytes(dir / "INFILE.TXT", infile);
    e2e::RunResult r = e2e::Run(dir, {"KETTWERK.IDS", "INFILE.TXT", "/W-"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(ReadBytes(dir / "INFILE.TXT"), infile);
    EXPECT_EQ(ReadBytes(dir / "KETTWERK.IDS"), ids);
    EXPECT_FALSE(e2e::FileThere(dir / "KETTWERK.BAK"));
}

// With /L, KETTWERK.DSI is copied byte for byte in front of the Infile and is itself left as it
// was. No KETTWERK.IDS exists in this folder, yet the run still succeeds.
TEST(InfileRun, DeletionCommandsGoInFront) {
    e2e::ScratchDir dir;
    WriteBytes(dir / "LOESCH.DAT", CrLf({"Private Mitteilungen (P) := 30"}));
    std::string dsi = CrLf({"#A12@XY", "BX", "#A13@XY", "BX"});
    WriteBytes(dir / "KETTWERK.DSI", dsi);
    std::string message = CrLf({"#msg1@gate.example", "Gmaus.test", ":Text"});
    WriteBytes(dir / "INFILE.TXT", message + "#\r\n");
    e2e::RunResult r = e2e::Run(dir, {"KETTWERK.IDS", "INFILE.TXT", "/LLOESCH.DAT", "/W-"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(ReadBytes(dir / "INFILE.TXT"), dsi + message + "#\r\n");
    EXPECT_EQ(ReadBytes(dir / "KETTWERK.DSI"), dsi);

    // Without /L the file is not used.
    WriteBytes(dir / "INFILE.TXT", message + "#\r\n");
    r = e2e::Run(dir, {"KETTWERK.IDS", "INFILE.TXT", "/W-"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(ReadBytes(dir / "INFILE.TXT"), message + "#\r\n");
}

// Each "#A1@XY","BX" pair is 12 bytes. The loop stops at 682 pairs = 8184 bytes, since 8184 + 9 >
// 8192. Six "x" and CR LF then fill the last 8 bytes to exactly 8192.
TEST(InfileRun, DeletionFileOfAtMostOneWindowIsCopied) {
    e2e::ScratchDir dir;
    WriteBytes(dir / "LOESCH.DAT", CrLf({"Private Mitteilungen (P) := 30"}));
    std::string infile = CrLf({"#msg1@gate.example", "Gmaus.test", ":Text", "#"});

    // Exactly 8,192 bytes of commands are copied in front.
    std::string commands;
    while (commands.size() + 9 <= 8192) commands += CrLf({"#A1@XY", "BX"});
    commands += std::string(8192 - commands.size() - 2, 'x') + "\r\n";
    ASSERT_EQ(commands.size(), 8192u);
    WriteBytes(dir / "KETTWERK.DSI", commands);
    WriteBytes(dir / "INFILE.TXT", infile);
    e2e::RunResult r = e2e::Run(dir, {"KETTWERK.IDS", "INFILE.TXT", "/LLOESCH.DAT", "/W-"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(ReadBytes(dir / "INFILE.TXT"), commands + infile);

    // One byte more stops the run before any block is converted.
    WriteBytes(dir / "KETTWERK.DSI", commands + "x");
    WriteBytes(dir / "INFILE.TXT", infile);
    r = e2e::Run(dir, {"KETTWERK.IDS", "INFILE.TXT", "/LLOESCH.DAT", "/W-"});
    EXPECT_EQ(r.exitCode, 20);
    EXPECT_NE(r.output.find("20: KETTWERK.DSI zu gro"), std::string::npos) << r.output;
    EXPECT_EQ(ReadBytes(dir / "INFILE.BAK"), infile);
}

TEST(InfileRun, BlocksActingOnAMessageTranslateTheirId) {
    e2e::ScratchDir dir;
    WriteBytes(dir / "KETTWERK.IDS", IdFile("@@@@", kPairs));
    WriteBytes(dir / "INFILE.TXT", CrLf({
        "#known@host.example",
        "BX",
        "WRe: bleibt",
        "#gone@host.example",
        "BX",
        "#",
    }));
    e2e::RunResult r = e2e::Run(dir, {"KETTWERK.IDS", "INFILE.TXT", "/M9+", "/FR", "/W-"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    // No other message step applies: the subject keeps its prefix.
    EXPECT_EQ(ReadBytes(dir / "INFILE.TXT"), CrLf({
        "#A1@XY",
        "WRe: bleibt",
        "BX",
        "#gone@host.example",
        "BX",
        "#",
    }));
}

// Each body line is 50 to 52 bytes, so the 400 lines total about 20,000 bytes, well past 8,192.
// They must come out unchanged after the rewritten header. Everything after the lone "#" end line
// is dropped.
TEST(InfileRun, LongMessageKeepsItsRestAndBytesAfterTheEndMarkerGo) {
    e2e::ScratchDir dir;
    WriteBytes(dir / "KETTWERK.IDS", IdFile("@@@@", kPairs));
    std::vector<std::string> body = {"#msg1@gate.example", "Gmaus.test", "-known@host.example"};
    for (int i = 0; i < 400; ++i) body.push_back(":Zeile " + std::to_string(i) + std::string(40, '.'));
    std::string longMessage = CrLf(body);
    std::string tail = CrLf({"#msg2@gate.example", "Gmaus.test", ":Text"});
    WriteBytes(dir / "INFILE.TXT", longMessage + tail + "#\r\nnot copied\r\n");
    e2e::RunResult r = e2e::Run(dir, {"KETTWERK.IDS", "INFILE.TXT", "/M9+", "/W-"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    std::vector<std::string> want = {"#msg1@gate.example", "-A1@XY", "R<known@host.example>", "Gmaus.test"};
    // Skipping the first three elements leaves only the body lines, which must pass through as
    // they were.
    want.insert(want.end(), body.begin() + 3, body.end());
    EXPECT_EQ(ReadBytes(dir / "INFILE.TXT"), CrLf(want) + tail + "#\r\n");
}

}  // namespace
