/*
 * Tests the ELN table and its file in a fresh scratch folder: loading, adding, finding, releasing,
 * and saving with and without backups. They also test the limit of 255 slots and the cut of keys
 * and IDs at their widths. Each test starts from a reset table with the console captured, so abort
 * messages can be compared.
 */
#include "iddb/eln_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "iddb/iddb_test_support.h"

namespace kw {
namespace {

using testsupport::CrLf;
using test::ReadBytes;
using test::WriteBytes;

class ElnListTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testsupport::ResetIddbState();
        platform::CaptureConsole(&console);
        eln = folder / "KETTWERK.ELN";
        ebk = folder / "KETTWERK.EBK";
    }
    void TearDown() override { platform::CaptureConsole(nullptr); }
    testsupport::ScratchFolder folder;
    std::string console;
    std::string eln, ebk;
};

TEST_F(ElnListTest, TheFileNameFollowsTheIdFile) {
    struct Case {
        std::string ids, eln;
    } cases[] = {
        {"KETTWERK.IDS", "KETTWERK.ELN"},
        {"C:\\MAUS\\KETTWERK.IDS", "C:\\MAUS\\KETTWERK.ELN"},
        {"/box/data.v2/ids", "/box/data.v2/ids.ELN"},
        {"a.b.c", "a.b.ELN"},
        {"", ".ELN"},
    };
    // Only the last extension of the name part is replaced: the dot in the folder data.v2 stays,
    // and a.b.c loses only .c.
    for (const auto& c : cases) EXPECT_EQ(ElnFileName(c.ids).str(), c.eln) << c.ids;
}

TEST_F(ElnListTest, NoFileGivesAnEmptyTableAndThreeEntriesGiveSixLines) {
    ElnTable[7].Used = true;  // left over from before: the load clears it
    ElnTable[7].Free = false;
    LoadEln(eln);
    for (int slot = 1; slot <= kElnSlots; ++slot) {
        EXPECT_TRUE(ElnTable[static_cast<std::size_t>(slot)].Free);
        EXPECT_FALSE(ElnTable[static_cast<std::size_t>(slot)].Used);
    }
    EXPECT_EQ(FindEln(""), 0);  // a never-used slot matches nothing
    AddEln("A1@X", "ext1");
    AddEln("A2@X", "ext2");
    AddEln("A1@X", "ext1");  // the same again: one entry
    // An empty ID is kept and saved as an empty line.
    AddEln("A3@X", "");
    SaveEln(eln);
    EXPECT_EQ(test::ReadBytes(eln), CrLf({"A1@X", "ext1", "A2@X", "ext2", "A3@X", ""}));
    // There was no old file, so this first save makes no backup, and no temporary file is left
    // over.
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"KETTWERK.ELN"});
}

TEST_F(ElnListTest, LoadReadsPairsOfLinesAndCutsThem) {
    const std::string key90(90, 'k');
    const std::string id25(25, 'i');
    test::WriteBytes(eln, CrLf({"A1@X", "ext1", key90, id25, "A3@X"}));
    LoadEln(eln);
    EXPECT_EQ(ElnTable[1].Key.str(), "A1@X");
    EXPECT_EQ(ElnTable[1].Id.str(), "ext1");
    // Key and ID are cut at 80 and 20 characters on loading, and FindEln matches the cut key.
    EXPECT_EQ(ElnTable[2].Key.str(), key90.substr(0, 80));
    EXPECT_EQ(ElnTable[2].Id.str(), id25.substr(0, 20));
    EXPECT_EQ(ElnTable[3].Key.str(), "A3@X");  // a key on the last line: empty ID
    EXPECT_EQ(ElnTable[3].Id.str(), "");
    EXPECT_FALSE(ElnTable[3].Free);
    EXPECT_TRUE(ElnTable[4].Free);
    EXPECT_FALSE(ElnTable[4].Used);
    EXPECT_EQ(FindEln(key90.substr(0, 80)), 2);
}

TEST_F(ElnListTest, FindAndReleaseDuringAnOutfileRun) {
    test::WriteBytes(eln, CrLf({"A1@X", "first", "A2@X", "second", "A1@X", "other"}));
    LoadEln(eln);
    // The same key with two IDs: the lower slot answers.
    EXPECT_EQ(FindEln("A1@X"), 1);
    EXPECT_EQ(FindEln("a1@x"), 0);
    EXPECT_EQ(FindEln("A9@X"), 0);
    ReleaseEln(FindEln("A1@X"));
    // A released slot is still found, and the key that occurs twice
    // finds the same slot again.
    EXPECT_EQ(FindEln("A1@X"), 1);
    // The first slot is released again, so slot 3 stays live and the save writes slots 2 and 3
    // only; the backup holds the file as loaded.
    ReleaseEln(FindEln("A1@X"));
    SaveEln(eln);
    EXPECT_EQ(test::ReadBytes(eln), CrLf({"A2@X", "second", "A1@X", "other"}));
    EXPECT_EQ(test::ReadBytes(ebk), CrLf({"A1@X", "first", "A2@X", "second", "A1@X", "other"}));

    // A released slot is filled anew by the next entry; an entry equal to
    // a released one is not added again.
    AddEln("A2@X", "second");
    // Released slot 1 still holds A1@X and first, so this call adds nothing and slot 1 stays free.
    AddEln("A1@X", "first");
    EXPECT_TRUE(ElnTable[1].Free);
    AddEln("A5@X", "fifth");
    EXPECT_EQ(ElnTable[1].Key.str(), "A5@X");
    EXPECT_FALSE(ElnTable[1].Free);
    // Slot 1 now holds A5@X, so the later A1@X in slot 3 answers.
    EXPECT_EQ(FindEln("A1@X"), 3);
}

TEST_F(ElnListTest, AddKeepsTheTextsWithinTheirWidths) {
    AddEln(std::string(85, 'k'), std::string(22, 'i'));
    AddEln(std::string(80, 'k') + "zz", std::string(20, 'i') + "yy");  // same after the cut
    EXPECT_EQ(ElnTable[1].Key.str(), std::string(80, 'k'));
    EXPECT_EQ(ElnTable[1].Id.str(), std::string(20, 'i'));
    EXPECT_TRUE(ElnTable[2].Free);
}

TEST_F(ElnListTest, AFullTableEndsTheRunWithCode10) {
    for (int i = 1; i <= kElnSlots; ++i) AddEln("A" + std::to_string(i) + "@X", "e");
    AddEln("A1@X", "e");  // known: no new slot needed
    try {
        // All 255 slots are live, so a new key ends the run through Abort with code 10 and
        // location 0.
        AddEln("A256@X", "e");
        ADD_FAILURE() << "no abort";
    } catch (const RunStop& stop) {
        EXPECT_EQ(stop.code, 10);
        EXPECT_EQ(stop.location, 0);
    }
    EXPECT_EQ(console, "10: Zuviele neue Mitteilungen im Infile.\nProgramm abgebrochen.\n");
}

TEST_F(ElnListTest, AFileOfMoreThan255EntriesIsAnInternalFailure) {
    std::string file;
    for (int i = 1; i <= kElnSlots; ++i) file += CrLf({"A" + std::to_string(i) + "@X", "e"});
    test::WriteBytes(eln, file);
    // Exactly 255 pairs fill every slot and are saved back as the same bytes.
    LoadEln(eln);
    EXPECT_FALSE(ElnTable[kElnSlots].Free);
    SaveEln(eln);
    EXPECT_EQ(test::ReadBytes(eln), file);

    // One more key line would need slot 256, so the load fails with kIndexOutOfRange and a
    // non-zero location, unlike the abort with code 10.
    test::WriteBytes(eln, file + CrLf({"A256@X"}));
    try {
        LoadEln(eln);
        ADD_FAILURE() << "no failure";
    } catch (const RunStop& stop) {
        EXPECT_EQ(stop.code, kIndexOutOfRange);
        EXPECT_NE(stop.location, 0);
    }
    // Slot 0 is never used, and 256 and -1 lie outside 1 to 255, so each is refused.
    for (int slot : {0, 256, -1}) {
        try {
            ReleaseEln(slot);
            ADD_FAILURE() << slot;
        } catch (const RunStop& stop) {
            EXPECT_EQ(stop.code, kIndexOutOfRange);
        }
    }
}

TEST_F(ElnListTest, BackupsOfTheList) {
    AddEln("A1@X", "one");
    SaveEln(eln);
    // The first save has no old file to back up.
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"KETTWERK.ELN"});
    AddEln("A2@X", "two");
    SaveEln(eln);
    AddEln("A3@X", "three");
    // Each save with backups removes the older backup, so after this third save the .EBK holds
    // what the second save wrote.
    SaveEln(eln);
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"KETTWERK.EBK", "KETTWERK.ELN"}));
    EXPECT_EQ(test::ReadBytes(ebk), CrLf({"A1@X", "one", "A2@X", "two"}));

    // Without backups the .EBK stays as it was and only the .ELN is replaced.
    options.keepBackups = false;
    AddEln("A4@X", "four");
    SaveEln(eln);
    EXPECT_EQ(test::ReadBytes(ebk), CrLf({"A1@X", "one", "A2@X", "two"}));
    EXPECT_EQ(test::ReadBytes(eln),
              CrLf({"A1@X", "one", "A2@X", "two", "A3@X", "three", "A4@X", "four"}));
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"KETTWERK.EBK", "KETTWERK.ELN"}));
}

}  // namespace
}  // namespace kw
