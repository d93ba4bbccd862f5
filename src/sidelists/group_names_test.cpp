/*
 * Tests the group-name table end to end: loading pairs from the /G file, looking names up forward
 * and back, renaming box names, and saving the table back. GroupNameTable is one global shared by
 * every test, so the fixture empties it before and after each test. TablePairs and SetTable turn
 * the table into plain string pairs and back, so expected tables can be written as literals.
 * Failures are checked in three ways: by catching RunStop, by saving in a forked child under a
 * file-size limit, and by putting a folder where the target file should be.
 */
#include "sidelists/group_names.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "control/abort.h"
#include "sidelists/sidelists_test_support.h"

namespace kw {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Copies each entry into std::string so that EXPECT_EQ can compare whole tables and print them on
// a mismatch.
Pairs TablePairs() {
    Pairs pairs;
    for (const auto& p : GroupNameTable) pairs.emplace_back(p.First.str(), p.Second.str());
    return pairs;
}

// Replaces the whole table without a file, so lookup and rename tests need no disk contents.
void SetTable(const Pairs& pairs) {
    GroupNameTable.clear();
    for (const auto& [first, second] : pairs) GroupNameTable.push_back({Str255(first), Str255(second)});
}

class GroupNames : public test::ScratchFolderTest {
protected:
    void SetUp() override {
        ScratchFolderTest::SetUp();
        // Without this, a pair left over from an earlier test would change every lookup and load
        // in this one.
        GroupNameTable.clear();
    }
    void TearDown() override {
        GroupNameTable.clear();
        ScratchFolderTest::TearDown();
    }
};

TEST_F(GroupNames, LoadReadsLinePairs) {
    struct Case {
        const char* what;
        std::string bytes;
        Pairs expected;
    };
    // At 300 characters the name is longer than the 255 a line keeps, so the matching case expects
    // only its first 255 characters.
    const std::string longName(300, 'g');
    const Case cases[] = {
        {"two pairs", "a.b\r\nAB\r\nc.d\r\nCD\r\n", {{"a.b", "AB"}, {"c.d", "CD"}}},
        {"no final line end", "a.b\r\nAB", {{"a.b", "AB"}}},
        {"empty third line ends the table", "a\r\nA\r\n\r\nb\r\nB\r\n", {{"a", "A"}}},
        {"blank-led first name ends the table", "a\r\nA\r\n b\r\nB\r\n", {{"a", "A"}}},
        {"blank-led second name is kept", "a\r\n A\r\n", {{"a", " A"}}},
        {"empty second name is kept", "a\r\n\r\nb\r\nB\r\n", {{"a", ""}, {"b", "B"}}},
        {"single line", "a", {{"a", ""}}},
        {"single line with line end", "a\r\n", {{"a", ""}}},
        {"empty file", "", {}},
        {"empty first line", "\r\na\r\nA\r\n", {}},
        {"1A hex ends the file", "a\r\nA\r\n\x1A" "b\r\nB\r\n", {{"a", "A"}}},
        {"CR alone ends a line", "a\rA\r", {{"a", "A"}}},
        {"LF alone belongs to the line", "a\nx\r\nA\r\n", {{"a\nx", "A"}}},
        {"long line cut at 255", longName + "\r\nL\r\n", {{longName.substr(0, 255), "L"}}},
        {"umlauts kept", "de.\x84rger\r\n\x8E" "RGER\r\n", {{"de.\x84rger", "\x8E" "RGER"}}},
    };
    for (const auto& c : cases) {
        test::WriteBytes(PathOf("GRUPPEN.DAT"), c.bytes);
        // A stale pair goes in before every load, so each expectation also proves that
        // LoadGroupNames replaces the table rather than appending to it; for the empty file the
        // stale pair must be gone.
        GroupNameTable.push_back({"stale", "stale"});
        LoadGroupNames(PathOf("GRUPPEN.DAT"));
        // All cases share one test, so c.what names the failing one.
        EXPECT_EQ(TablePairs(), c.expected) << c.what;
    }
}

TEST_F(GroupNames, MissingFileIsAnInternalFailure) {
    try {
        LoadGroupNames(PathOf("FEHLT.DAT"));
        FAIL() << "no stop";
    } catch (const RunStop& stop) {
        // A nonzero location is how these tests recognise an internal failure, as opposed to a
        // normal stop.
        EXPECT_NE(stop.location, 0);
    }
}

TEST_F(GroupNames, ForwardAndBack) {
    // Lookups take the first matching pair in file order and map only one step, so "a" gives "b",
    // never "c".
    SetTable({{"de.test", "TEST"},
              {"de.test", "ZWEITER"},        // same First: the earlier pair wins
              {"a", "b"},
              {"b", "c"},                    // A->B and B->C: mapped once only
              {"same", "same"},
              {"de.\x84rger", "\x8E" "rger"},
              {"x.y", "Gro\xE1"}});
    struct Case {
        std::string name;
        bool ignoreCase;
        std::string forward;
    };
    const Case forward[] = {
        {"de.test", false, "TEST"},
        {"a", false, "b"},
        {"b", false, "c"},
        {"same", false, "same"},
        {"DE.TEST", false, "DE.TEST"},          // exact: case differs, not found
        {"DE.TEST", true, "TEST"},
        {"DE.\x8ERGER", true, "\x8E" "rger"},   // German upper-casing of the umlaut
        {"de.test ", true, "de.test "},         // length differs
        {"unknown", true, "unknown"},
        {"", true, ""},
    };
    // Forward lookup matches on First. With ignoreCase false only identical bytes match, so
    // "DE.TEST" comes back unchanged; with true it gives "TEST". A name that is not found,
    // including the empty name, is returned as it came in.
    for (const auto& c : forward)
        EXPECT_EQ(GroupNameForward(c.name, c.ignoreCase).str(), c.forward) << c.name;

    struct BackCase {
        std::string name;
        std::string back;
    };
    const BackCase back[] = {
        {"TEST", "de.test"},
        {"test", "de.test"},                    // always without regard to case
        {"zweiter", "de.test"},
        {"c", "b"},
        {"\x84RGER", "de.\x84rger"},             // ä against Ä
        {"GRO\xE1", "x.y"},                      // ß stays ß
        {"GROSS", "GROSS"},
        {"nothing", "nothing"},
    };
    // Backward lookup matches on Second and returns First, ignoring case every time. So "zweiter"
    // finds the second de.test pair, and "c" gives "b".
    for (const auto& c : back) EXPECT_EQ(GroupNameBack(c.name).str(), c.back) << c.name;
}

TEST_F(GroupNames, EmptyTableMapsEveryNameToItself) {
    EXPECT_EQ(GroupNameForward("de.test", true).str(), "de.test");
    EXPECT_EQ(GroupNameBack("TEST").str(), "TEST");
    // Renaming in an empty table finds nothing to change and reports false.
    EXPECT_FALSE(RenameMausGroup("TEST", "NEU"));
}

TEST_F(GroupNames, RenameAndSave) {
    const std::string file = PathOf("GRUPPEN.DAT");
    test::WriteBytes(file, "g.eins\r\nALT\r\ng.zwei\r\nANDERS\r\ng.drei\r\nalt\r\n\r\nKommentar\r\n");
    LoadGroupNames(file);
    // The empty seventh line ends the table, so the "Kommentar" line after it is never read as a
    // pair.
    ASSERT_EQ(GroupNameTable.size(), 3u);

    // "Alt" matches both "ALT" and "alt", so both g.eins and g.drei are renamed. The unknown name
    // returns false and changes nothing.
    EXPECT_TRUE(RenameMausGroup("Alt", "NEU"));
    EXPECT_FALSE(RenameMausGroup("GIBTSNICHT", "X"));
    EXPECT_EQ(TablePairs(), (Pairs{{"g.eins", "NEU"}, {"g.zwei", "ANDERS"}, {"g.drei", "NEU"}}));

    SaveGroupNames(file);
    // Exactly the pairs, CR LF; the text behind the old table is gone.
    EXPECT_EQ(test::ReadBytes(file), "g.eins\r\nNEU\r\ng.zwei\r\nANDERS\r\ng.drei\r\nNEU\r\n");
    EXPECT_EQ(Listing(), "GRUPPEN.DAT ");  // no temporary file left behind

    // Loading the saved file again gives the same three pairs, which shows that save and load
    // agree on the format.
    LoadGroupNames(file);
    EXPECT_EQ(TablePairs(), (Pairs{{"g.eins", "NEU"}, {"g.zwei", "ANDERS"}, {"g.drei", "NEU"}}));
}

TEST_F(GroupNames, RenameToANameTakenFromTheTable) {
    SetTable({{"a", "X"}, {"b", "Y"}});
    // The new name is the Second of the pair being renamed.
    EXPECT_TRUE(RenameMausGroup(GroupNameTable[0].Second, GroupNameTable[1].Second));
    EXPECT_EQ(TablePairs(), (Pairs{{"a", "Y"}, {"b", "Y"}}));
}

TEST_F(GroupNames, SaveOfAnEmptyTableLeavesAnEmptyFile) {
    const std::string file = PathOf("GRUPPEN.DAT");
    test::WriteBytes(file, "alt\r\nALT\r\n");
    // Even an empty table replaces the file, leaving zero bytes, not the old pairs.
    SaveGroupNames(file);
    EXPECT_EQ(test::ReadBytes(file), "");
}

TEST_F(GroupNames, FailedSaveLeavesTheOldFileWhole) {
    const std::string file = PathOf("GRUPPEN.DAT");
    const std::string old = "g.eins\r\nEINS\r\n";
    test::WriteBytes(file, old);
    // A table far larger than the file size limit of the child below.
    for (int i = 0; i < 200; ++i)
        GroupNameTable.push_back({Str255(std::string(200, 'f')), Str255(std::string(200, 's'))});

    // Forking confines the size limit and the ignored signal to the child. The parent keeps normal
    // limits, so it can still read the file and list the folder afterwards.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);  // a write beyond the limit fails with EFBIG
        // Each pair writes 200 + 2 + 200 + 2 = 404 bytes, so 200 pairs come to 80,800 bytes. That
        // is far past the 1024-byte limit, and the write fails.
        rlimit limit{1024, 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // Exit codes for the parent: 1 if the save returned normally, 2 for a stop without a
        // location, 0 for the expected internal failure.
        int result = 1;
        try {
            SaveGroupNames(file);
        } catch (const RunStop& stop) {
            result = stop.location != 0 ? 0 : 2;  // an internal failure
        }
        ::_exit(result);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // After the failed save the old contents are still whole.
    EXPECT_EQ(test::ReadBytes(file), old);
    EXPECT_EQ(Listing(), "GRUPPEN.DAT ");  // the temporary file is removed
}

TEST_F(GroupNames, FailedRenameLeavesTheOldFileAndTheCompleteNewOne) {
    // The target is a folder: the rename into place fails. What stood
    // there stays; the complete new contents wait beside it.
    const std::string target = PathOf("GRUPPEN.DAT");
    // The subfolder makes the target a non-empty folder, so a file cannot be renamed onto it. It
    // also lets the test check afterwards that the folder's contents were left alone.
    std::filesystem::create_directory(target);
    std::filesystem::create_directory(target + "/inhalt");
    SetTable({{"a", "A"}});
    EXPECT_THROW(SaveGroupNames(target), RunStop);
    // The temporary name is the target's name with ".$" and two digits; 00 is the first free
    // number.
    EXPECT_EQ(Listing(), "GRUPPEN.$00 GRUPPEN.DAT ");
    EXPECT_EQ(test::ReadBytes(PathOf("GRUPPEN.$00")), "a\r\nA\r\n");
    EXPECT_TRUE(std::filesystem::is_directory(target + "/inhalt"));
}

}  // namespace
}  // namespace kw
