/*
 * Runs whole Outfiles through ConvertOutfile via ConvertFile from the OutfileTest fixture. It
 * compares the rewritten text, the run data, the counters and the console output. The cases cover
 * head parsing and filtering, the report after a final LOG block, blocks longer than one window,
 * group renaming from REN blocks, the deletion command file, and a stop raised during the
 * conversion.
 */
#include "outfile/outfile_driver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "outfile/outfile_test_support.h"

namespace kw::test {
namespace {


// A head block with every letter that ReadHeadLines reads; most expected outputs repeat it
// unchanged.
const std::string kHead = CrLf({"#HEAD", ":BMAUS", ":V7.94a", ":D199605121830", ":TQ1.2x"});
const std::string kReport = CrLf({":!", ":! KETTWERK V1.68 OS/2"});

// The report text the expected outputs end with. Only the two count lines vary, and the
// free-memory figures are compared as "MEM" after MaskMemory.
std::string ReportLines(const std::string& pairsLine, const std::string& chainsLine) {
    return CrLf({":!", ":! KETTWERK V1.68 OS/2", pairsLine, chainsLine, ":! Und das alles in Nullkommanix.", ":!",
                  ":! freier Speicher: MEM", ":!"});
}

class OutfileDriverTest : public OutfileTest {};

TEST_F(OutfileDriverTest, HeadMessagesAndLogWithReport) {
    AddPair("A1@XY", "first@host.de");
    idStore.NewPairs = 5;  // counted anew by the conversion
    std::string in = kHead +
                     CrLf({"#A2@XY", "Ireply@host.de", "Rfirst@host.de", "Gde.talk", "WRe: Hallo", ":Text"}) +
                     CrLf({"#LOG", ":#k1", ":Ende"}) + "#\r\n";
    std::string out = MaskMemory(ConvertFile(in));
    std::string want = kHead +
                       CrLf({"#A2@XY", "-A1@XY", "Ireply@host.de", "Rfirst@host.de", "WRe: Hallo", "Gde.talk",
                              ":Text"}) +
                       CrLf({"#LOG", ":#k1", ":Ende"}) +
                       ReportLines(":! 1 neue ID gefunden. Insgesamt sind 2 IDs bekannt.",
                                   ":! 1 Verkettung erstellt.") +
                       "#\r\n";
    EXPECT_EQ(out, want);
    EXPECT_EQ(idStore.NewPairs, 1);
    EXPECT_EQ(outfileCounters.chainsCreated, 1);
    // The closing message overwrites the progress text through its leading carriage return.
    EXPECT_EQ(MaskMemory(console),
              "  0% des Outfiles bearbeitet\rOutfile bearbeitet.          \nfreier Speicher: MEM\n");
    EXPECT_EQ(run.boxProgram, BoxProgram::Maus);
    EXPECT_EQ(run.boxVersion.str(), "7.94a");
    EXPECT_EQ(run.runDate.str(), "19960512");
    EXPECT_EQ(run.runTime.str(), "1830");
    EXPECT_EQ(run.secondVersion.str(), "Q1.2x");
    EXPECT_TRUE(FileExistsHere("OUTFILE.BAK"));
    EXPECT_FALSE(FileExistsHere("OUTFILE.NEU"));
}

TEST_F(OutfileDriverTest, ReportOnlyAfterAFinalLogBlock) {
    struct Case {
        const char* name;
        bool writeReport;
        std::string in;
        std::string want;
    };
    const std::string log = CrLf({"#LOG", ":Ende"});
    const std::string msg = CrLf({"#A2@XY", "Gde.talk", ":Text"});
    // Without a final LOG block, or with writeReport off, no report lines appear. The end line is
    // dropped and written anew, so bytes after it are lost and a missing one is added.
    const std::vector<Case> cases = {
        {"last block a message", true, log + msg + "#\r\n", log + msg + "#\r\n"},
        {"/R-", false, msg + log + "#\r\n", msg + log + "#\r\n"},
        {"bytes after the end marker are dropped", false, msg + "#\r\n" + "#X@Y\r\nrest\r\n", msg + "#\r\n"},
        {"no end marker", true, msg, msg + "#\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // TearDown followed by SetUp gives each case a fresh fixture state inside the one test.
        TearDown();
        SetUp();
        options.writeReport = c.writeReport;
        EXPECT_EQ(ConvertFile(c.in), c.want);
    }
}

TEST_F(OutfileDriverTest, HeadLines) {
    struct Row {
        const char* line;
        BoxProgram program;
        const char* version;
        const char* date;
        const char* time;
    } rows[] = {
        {":BQUARK", BoxProgram::Quark, "0.00a", "", "<?\?>"},
        {":BMAUSNET", BoxProgram::Maus, "0.00a", "", "<?\?>"},
        {":Bmaus", BoxProgram::Unknown, "0.00a", "", "<?\?>"},
        {":bMAUS", BoxProgram::Unknown, "0.00a", "", "<?\?>"},
        {":D199605121830", BoxProgram::Unknown, "0.00a", "19960512", "1830"},
        {":D19960512", BoxProgram::Unknown, "0.00a", "19960512", ""},
        {":V7.93", BoxProgram::Unknown, "7.93", "", "<?\?>"},
        {":V10.00xyz", BoxProgram::Unknown, "10.00", "", "<?\?>"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.line);
        TearDown();
        SetUp();
        run.runDate.Clear();
        std::string in = CrLf({"#HEAD", r.line}) + CrLf({"#A1@XY", ":x"}) + "#\r\n";
        // The head block passes unchanged whatever it holds.
        EXPECT_EQ(ConvertFile(in), in);
        EXPECT_EQ(run.boxProgram, r.program);
        EXPECT_EQ(run.boxVersion.str(), r.version);
        EXPECT_EQ(run.runDate.str(), r.date);
        EXPECT_EQ(run.runTime.str(), r.time);
    }
}

TEST_F(OutfileDriverTest, FilterHeadDropsTheBlockAfterReadingIt) {
    options.filterHead = true;
    options.writeReport = false;
    // A second, long head block tests skipping the block's rest. Both head blocks must vanish
    // while their B line still sets Maus.
    const std::string big = CrLf({"#HEAD", ":BMAUS", ":V8.00"}) + CrLf(std::vector<std::string>(100, ":" + std::string(98, 'h')));
    const std::string msg = CrLf({"#A2@XY", "Gde.talk", ":Text"});
    for (const std::string& head : {kHead, big}) {
        EXPECT_EQ(ConvertFile(head + msg + "#\r\n"), msg + "#\r\n");
        EXPECT_EQ(run.boxProgram, BoxProgram::Maus);
    }
    // "8.00" comes from the long head block, which is converted last.
    EXPECT_EQ(run.boxVersion.str(), "8.00");
}

TEST_F(OutfileDriverTest, SpecialBlocksLongerThanTheWindow) {
    options.writeReport = false;
    const std::string body = CrLf(std::vector<std::string>(250, ":" + std::string(98, 's')));
    const std::string msg = CrLf({"#A2@XY", "Gde.talk", ":Text"});
    // Each of these first blocks, the REN without /G included, must pass unchanged. The message
    // after it must still be parsed, which previousGroup shows.
    for (const std::string first : {"#OUTXYZ", "#HEAD", "#SIJX", "#REN"}) {
        SCOPED_TRACE(first);
        TearDown();
        SetUp();
        options.writeReport = false;
        std::string in = CrLf({first}) + body + msg + "#\r\n";
        EXPECT_EQ(ConvertFile(in), in);
        EXPECT_EQ(previousGroup.str(), "de.talk") << "the message after it is read";
    }
}

TEST_F(OutfileDriverTest, LongMessagesPassWhole) {
    AddPair("A1@XY", "first@host.de");
    idStore.NewPairs = 0;
    const std::string body = CrLf(std::vector<std::string>(200, ":" + std::string(98, 'b')));
    std::string in = CrLf({"#A2@XY", "Rfirst@host.de", "Gde.talk"}) + body + CrLf({"#LOG", ":x"}) + "#\r\n";
    std::string want = CrLf({"#A2@XY", "-A1@XY", "Rfirst@host.de", "Gde.talk"}) + body + CrLf({"#LOG", ":x"}) +
                       ReportLines(":! Keine neuen IDs gefunden. Insgesamt sind 1 IDs bekannt.",
                                   ":! 1 Verkettung erstellt.") +
                       "#\r\n";
    EXPECT_EQ(MaskMemory(ConvertFile(in)), want);
}

TEST_F(OutfileDriverTest, LongLogBlockGetsTheReport) {
    // With reportLeadLine set, a ":" line separates the log text from the report.
    options.reportLeadLine = true;
    const std::string log = CrLf({"#LOG"}) + CrLf(std::vector<std::string>(300, ":" + std::string(98, 'l')));
    std::string out = MaskMemory(ConvertFile(log + "#\r\n"));
    EXPECT_EQ(out, log + ":\r\n" +
                       ReportLines(":! Keine neuen IDs gefunden. Insgesamt sind 0 IDs bekannt.",
                                   ":! Keine Verkettungen erstellt.") +
                       "#\r\n");
}

TEST_F(OutfileDriverTest, RenameBlock) {
    struct Case {
        const char* name;
        bool withG;
        std::vector<std::string> lines;
        const char* second;  // second name of the first pair afterwards
        bool fileWritten;
    };
    // The old name "ALT" renames both the "alt" and the "Alt" pairs, so the comparison ignores
    // case. The group file is rewritten only when a rename happened.
    const std::vector<Case> cases = {
        {"rename with /G", true, {"#REN", ":OALT", ":Nneu"}, "neu", true},
        {"without /G the table stays", false, {"#REN", ":OALT", ":Nneu"}, "alt", false},
        {":N before :O changes nothing", true, {"#REN", ":Nneu", ":OALT"}, "alt", false},
        {"an unknown name changes nothing", true, {"#REN", ":Oanders", ":Nneu"}, "alt", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        options.writeReport = false;
        std::string groups = PathOf("GRUPPEN.TXT");
        // The file content matches GroupNameTable, so an unchanged file shows that SaveGroupNames
        // was not called.
        WriteBytes(groups, CrLf({"de.alt", "alt", "de.x", "x", "de.alt2", "Alt"}));
        options.convertGroups = c.withG;
        options.groupFileName = groups;
        GroupNameTable = {{"de.alt", "alt"}, {"de.x", "x"}, {"de.alt2", "Alt"}};
        std::string in = CrLf(c.lines) + "#\r\n";
        EXPECT_EQ(ConvertFile(in), in);
        EXPECT_EQ(GroupNameTable[0].Second.str(), c.second);
        EXPECT_EQ(GroupNameTable[2].Second.str(), c.fileWritten ? "neu" : "Alt") << "every pair with the old name";
        std::string file = ReadBytes(groups);
        if (c.fileWritten)
            EXPECT_EQ(file, CrLf({"de.alt", "neu", "de.x", "x", "de.alt2", "neu"}));
        else
            EXPECT_EQ(file, CrLf({"de.alt", "alt", "de.x", "x", "de.alt2", "Alt"}));
    }
}

TEST_F(OutfileDriverTest, DeletionCommandsWithCounts) {
    options.writeReport = false;
    options.deletePms = true;
    options.showArguments = true;
    options.pmDeletionDir = dir.string() + "/";
    // Two letters share one cutoff. P1 is before it and deleted, P2 is on it and kept, so P shows
    // 1/2; A3 is a group message and is not counted.
    DeletionTable[0].Letter = 'P';
    DeletionTable[0].Cutoff = "19960315";
    DeletionTable[1].Letter = 'A';
    DeletionTable[1].Cutoff = "19960315";
    std::string in = CrLf({"#p1@xy", "BP19960101", ":alt"}) + CrLf({"#P2@XY", "BP19960315", ":neu"}) +
                     CrLf({"#A3@XY", "Gde.talk", "BP19950101", ":Gruppe"}) + "#\r\n";
    std::string out = ConvertFile(in);
    // Private mail IDs come out in capitals, and the group message has its G line moved after the
    // B line.
    EXPECT_EQ(out, CrLf({"#P1@XY", "BP19960101", ":alt"}) + CrLf({"#P2@XY", "BP19960315", ":neu"}) +
                       CrLf({"#A3@XY", "BP19950101", "Gde.talk", ":Gruppe"}) + "#\r\n");
    // Only P1 gets a deletion command, written as its ID line followed by a "BX" line.
    EXPECT_EQ(ReadBytes(PathOf("KETTWERK.DSI")), CrLf({"#P1@XY", "BX"}));
    EXPECT_EQ(MaskMemory(console),
              "  0% des Outfiles bearbeitet\rOutfile bearbeitet.          \nP: 1/2\nA: 0/0\n"
              "freier Speicher: MEM\n");
}

TEST_F(OutfileDriverTest, ConfirmationKeyIsNotTakenFromAnEarlierBlock) {
    options.maus9 = true;
    options.externalMausIds = true;
    run.boxProgram = BoxProgram::Maus;
    run.boxVersion = "7.00";
    AddEln("k1", "960512");
    // The ":#k1" line belongs to the message block before the LOG block. The run must stop with
    // code 11 instead of completing.
    std::string in = CrLf({"#A2@XY", "Gde.talk", ":#k1"}) + CrLf({"#LOG", ":=A77@XY"}) + "#\r\n";
    try {
        ConvertFile(in);
        ADD_FAILURE() << "no stop";
    } catch (const RunStop& stop) {
        EXPECT_EQ(stop.code, 11);
    }
}

}  // namespace
}  // namespace kw::test
