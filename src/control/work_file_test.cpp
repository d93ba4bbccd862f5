/*
 * Tests the work-file cycle. OpenWorkFile renames the work file to its .BAK name and creates an
 * empty .NEU file. The fixture's Convert copies the backup, upper-cased, into the new file.
 * FinishWorkFile then gives the new file the work file's name and the backup's modification time.
 * Each fixture test runs in its own temporary folder, with the run state reset and console output
 * captured so abort messages can be compared as text. Other tests cover the code-4 disk-space
 * stop, the wipe that overwrites files with 0xFF blocks before deleting them, and how keepBackups
 * and wipeDeleted decide the fate of old and finished backups.
 */
#include "control/work_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "control/abort.h"
#include "control/run_state.h"
#include "frontend/exchange_file.h"

namespace kw {
namespace {

namespace fs = std::filesystem;

// Only the text after the last dot of the file part is replaced: "outfile.a.b" becomes
// "outfile.a.BAK". A dot in a folder name such as FRONT.END is kept, and a name without an
// extension simply gains .BAK, so an empty name gives ".BAK".
TEST(BackupNameOf, KeepsFolderAndNameAndSetsBak) {
    struct Case {
        const char* work;
        const char* backup;
    } cases[] = {
        {"C:\\FRONTEND\\OUTFILE.TXT", "C:\\FRONTEND\\OUTFILE.BAK"},
        {"C:\\FRONTEND\\OUTFILE", "C:\\FRONTEND\\OUTFILE.BAK"},
        {"C:\\FRONT.END\\OUTFILE.TXT", "C:\\FRONT.END\\OUTFILE.BAK"},
        {"C:\\FRONT.END\\OUTFILE", "C:\\FRONT.END\\OUTFILE.BAK"},
        {"box.d/infile", "box.d/infile.BAK"},
        {"/var/box/infile.txt", "/var/box/infile.BAK"},
        {"outfile.a.b", "outfile.a.BAK"},
        {"", ".BAK"},
    };
    for (const Case& c : cases) EXPECT_EQ(BackupNameOf(c.work).view(), c.backup) << c.work;
}

class WorkFile : public ::testing::Test {
protected:
    std::string dir;
    std::string console;
    fs::path before;

    // Resetting workFiles as well as the run state keeps handles and names from an earlier test
    // out of this one, and mkdtemp gives every test a fresh, empty folder.
    void SetUp() override {
        ResetRunState();
        workFiles = WorkFiles{};
        char tmpl[] = "/tmp/kw-work-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
        // The current folder is saved because some tests change into the scratch folder, and
        // TearDown must return to it before removing that folder.
        before = fs::current_path();
        platform::CaptureConsole(&console);
    }
    void TearDown() override {
        platform::CaptureConsole(nullptr);
        // Closing quietly covers tests that stop between opening and finishing, where both handles
        // are still open.
        platform::CloseQuietly(workFiles.backup);
        platform::CloseQuietly(workFiles.fresh);
        fs::current_path(before);
        fs::remove_all(dir);
    }
    std::string Path(const std::string& name) const { return dir + "/" + name; }
    static void Put(const std::string& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    static std::string Get(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The fixed nanoseconds part lets StatesThroughARun check that FinishWorkFile carries over the
    // full time, not only whole seconds.
    static void SetTime(const std::string& path, std::int64_t seconds) {
        platform::SetModificationTime(path, platform::FileTime{seconds, 123456789});
    }
    // A stand-in conversion: the backup's bytes, upper-cased, into the new file.
    static void Convert() {
        char buf[4096];
        std::size_t n;
        while ((n = platform::Read(workFiles.backup, buf, sizeof buf)) > 0) {
            for (std::size_t i = 0; i < n; ++i)
                if (buf[i] >= 'a' && buf[i] <= 'z') buf[i] = static_cast<char>(buf[i] - 32);
            platform::Write(workFiles.fresh, buf, n);
        }
    }
    // Names are sorted and each is followed by one blank, so a listing compares as a fixed string
    // and an empty folder gives "".
    std::string Files() const {
        std::string out;
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        for (const auto& n : names) out += n + " ";
        return out;
    }
};

// A missing file, an empty name and a folder all return false before anything is renamed or
// created, which leaves the scratch folder empty.
TEST_F(WorkFile, MissingWorkFileChangesNothing) {
    EXPECT_FALSE(OpenWorkFile(Path("OUTFILE.TXT")));
    EXPECT_FALSE(OpenWorkFile(""));
    EXPECT_FALSE(OpenWorkFile(dir));
    EXPECT_EQ(Files(), "");
}

// Each case traces one run. The 12-byte work file "hallo welt\r\n" moves to the backup name and
// the new file starts empty. After finishing, the work file holds the upper-cased text with the
// original time, and the backup remains only when keepBackups is set. Cases with oldBackup check
// that an existing backup is replaced by the work file, not kept.
TEST_F(WorkFile, StatesThroughARun) {
    struct Case {
        const char* name;
        const char* backup;
        const char* fresh;
        bool keepBackups;
        bool oldBackup;
    } cases[] = {
        {"OUTFILE.TXT", "OUTFILE.BAK", "OUTFILE.NEU", true, false},
        {"OUTFILE.TXT", "OUTFILE.BAK", "OUTFILE.NEU", true, true},
        {"OUTFILE.TXT", "OUTFILE.BAK", "OUTFILE.NEU", false, true},
        {"OUTFILE.TXT", "OUTFILE.BAK", "OUTFILE.NEU", false, false},
        {"INFILE", "INFILE.BAK", "INFILE.NEU", true, true},
        {"front.end/INFILE", "front.end/INFILE.BAK", "front.end/INFILE.NEU", false, false},
        {"front.end/outfile.txt", "front.end/outfile.BAK", "front.end/outfile.NEU", true, true},
    };
    // The dotted folder name checks that only the file part's extension is replaced.
    fs::create_directory(Path("front.end"));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.keepBackups ? " keep" : " /B-") +
                     (c.oldBackup ? " old backup" : ""));
        ResetRunState();
        options.keepBackups = c.keepBackups;
        const std::string work = Path(c.name);
        Put(work, "hallo welt\r\n");
        SetTime(work, 1000000000);
        if (c.oldBackup) Put(Path(c.backup), "alte sicherung");
        // Starting from -1 shows that OpenWorkFile itself stores the size, here 12.
        exchange.fileSize = -1;

        ASSERT_TRUE(OpenWorkFile(work));
        EXPECT_EQ(exchange.fileSize, 12);
        EXPECT_FALSE(fs::exists(work));
        EXPECT_EQ(Get(Path(c.backup)), "hallo welt\r\n");
        EXPECT_TRUE(fs::exists(Path(c.fresh)));
        EXPECT_EQ(fs::file_size(Path(c.fresh)), 0u);

        Convert();
        FinishWorkFile();
        EXPECT_EQ(Get(work), "HALLO WELT\r\n");
        EXPECT_FALSE(fs::exists(Path(c.fresh)));
        EXPECT_EQ(fs::exists(Path(c.backup)), c.keepBackups);
        if (c.keepBackups) {
            EXPECT_EQ(Get(Path(c.backup)), "hallo welt\r\n");
        }
        platform::FileTime t = platform::ModificationTime(work);
        EXPECT_EQ(t.seconds, 1000000000);
        EXPECT_EQ(t.nanoseconds, 123456789);
        // Both names are removed so the next case starts without a backup unless its oldBackup
        // flag puts one there.
        fs::remove(work);
        fs::remove(Path(c.backup));
    }
}

// With a bare name, the empty folder part makes every derived name relative to the current folder.
// With the default keepBackups, the backup stays beside the finished file.
TEST_F(WorkFile, NameWithoutFolderUsesTheCurrentFolder) {
    fs::current_path(dir);
    Put("OUTFILE", "abc");
    ASSERT_TRUE(OpenWorkFile("OUTFILE"));
    EXPECT_EQ(Files(), "OUTFILE.BAK OUTFILE.NEU ");
    Convert();
    FinishWorkFile();
    EXPECT_EQ(Files(), "OUTFILE OUTFILE.BAK ");
    EXPECT_EQ(Get("OUTFILE"), "ABC");
}

// When the work file already has the .BAK name, OpenWorkFile skips the removal and the rename and
// reads that file directly. For both keepBackups values, the test expects only OUTFILE.BAK to
// remain, holding the converted text.
TEST_F(WorkFile, WorkFileCarryingTheBackupNameIsNotDeleted) {
    for (bool keep : {true, false}) {
        ResetRunState();
        options.keepBackups = keep;
        Put(Path("OUTFILE.BAK"), "inhalt");
        ASSERT_TRUE(OpenWorkFile(Path("OUTFILE.BAK")));
        Convert();
        FinishWorkFile();
        EXPECT_EQ(Get(Path("OUTFILE.BAK")), "INHALT");
        EXPECT_EQ(Files(), "OUTFILE.BAK ");
    }
}

// Without FinishWorkFile, the backup keeps the old bytes and the partial .NEU file stays beside
// it, while the work file's own name is gone.
TEST_F(WorkFile, AbortBetweenOpeningAndFinishingLeavesBackupAndPartialFile) {
    Put(Path("INFILE.TXT"), "xyz");
    ASSERT_TRUE(OpenWorkFile(Path("INFILE.TXT")));
    platform::Write(workFiles.fresh, "X");
    platform::CloseQuietly(workFiles.backup);
    platform::CloseQuietly(workFiles.fresh);
    EXPECT_EQ(Files(), "INFILE.BAK INFILE.NEU ");
    EXPECT_EQ(Get(Path("INFILE.BAK")), "xyz");
}

// The stop comes from CheckDiskSpace before any rename, so the work file and its existing backup
// keep their bytes and no .NEU file appears. The drive text is "." for no folder, the folder
// itself ("sub/") for a plain folder, and an upper-cased "C:" for a drive letter.
TEST_F(WorkFile, NotEnoughDiskSpaceStopsBeforeAnythingChanges) {
    struct Case {
        std::string typed;  // relative to the scratch folder, which is current
        std::string drive;
    } cases[] = {
        {"OUTFILE.TXT", "."},
        {"sub/OUTFILE.TXT", "sub/"},
        {"c:OUTFILE.TXT", "C:"},  // a folder the platform cannot measure: free = 0
    };
    std::uint64_t free = platform::FreeDiskSpace(dir).value_or(0);
    // 2147483647 KB is the largest int32 margin; a disk with at least that much free space could
    // never fail this check, so the test is skipped.
    if (free / 1024 >= 2147483647u) GTEST_SKIP() << "this disk is larger than any margin";
    fs::current_path(dir);
    fs::create_directory("sub");
    for (const Case& c : cases) {
        ResetRunState();
        console.clear();
        options.diskMarginKb = 2147483647;  // far more than any disk here
        // For the drive-letter case a small margin is enough, because the folder "c:" yields no
        // free-space value and value_or(0) counts it as 0.
        if (c.drive == "C:") options.diskMarginKb = 5;
        Put(c.typed, "data");
        Put(BackupNameOf(c.typed).str(), "old");
        // The abort arrives as a RunStop, and the test expects the console to show the code, the
        // message and "Programm abgebrochen.".
        try {
            OpenWorkFile(c.typed);
            ADD_FAILURE() << c.typed << ": no stop";
        } catch (const RunStop& stop) {
            EXPECT_EQ(stop.code, 4);
            EXPECT_EQ(console, "4: Auf dem angebenen Laufwerk (" + c.drive +
                                   ") befindet sich nicht gen\x81gend\n"
                                   "Speicherplatz, um ein neues " + c.typed +
                                   " anzulegen.\nProgramm abgebrochen.\n")
                << c.typed;
        }
        EXPECT_EQ(Get(c.typed), "data") << c.typed;
        EXPECT_EQ(Get(BackupNameOf(c.typed).str()), "old") << c.typed;
        EXPECT_FALSE(fs::exists("OUTFILE.NEU"));
        fs::remove(c.typed);
        fs::remove(BackupNameOf(c.typed).str());
    }
}

// A need of 5 KB plus the 4 file bytes fits on an ordinary temporary disk, so OpenWorkFile returns
// true.
TEST_F(WorkFile, MarginThatFitsPasses) {
    options.diskMarginKb = 5;
    Put(Path("OUTFILE.TXT"), "data");
    EXPECT_TRUE(OpenWorkFile(Path("OUTFILE.TXT")));
}

// The wipe must overwrite the file's own blocks: a second name (hard link)
// for the same file shows what was written before the delete.
TEST_F(WorkFile, WipeAndDeleteOverwritesWithOnesBlocks) {
    // Blocks are size / 1024 + 1, so an empty file still gets one block and an exact multiple gets
    // an extra one: 1024 gives 2, 2500 gives 2 + 1 = 3, and 4096 gives 5.
    struct Case {
        std::size_t size;
        std::size_t blocks;
    } cases[] = {{0, 1}, {1, 1}, {1023, 1}, {1024, 2}, {2500, 3}, {4096, 5}};
    for (const Case& c : cases) {
        const std::string file = Path("OLD.BAK");
        const std::string link = Path("second-name");
        Put(file, std::string(c.size, 'a'));
        // The hard link keeps the data reachable after WipeAndDelete removes the first name.
        ASSERT_EQ(::link(file.c_str(), link.c_str()), 0);
        WipeAndDelete(file);
        EXPECT_FALSE(fs::exists(file));
        EXPECT_EQ(Get(link), std::string(c.blocks * 1024, '\xFF')) << c.size;
        fs::remove(link);
    }
}

// The test expects opening a missing file for overwriting to stop the run with code 2 and a
// non-zero location.
TEST_F(WorkFile, WipeOfMissingFileIsAnInternalFailure) {
    try {
        WipeAndDelete(Path("nothing"));
        FAIL() << "no stop";
    } catch (const RunStop& stop) {
        EXPECT_EQ(stop.code, 2);
        EXPECT_NE(stop.location, 0);
    }
}

// With wipeDeleted and keepBackups false, RemoveFile wipes both the old backup removed while
// opening and the backup removed while finishing. Each three-byte file becomes one 1024-byte block
// of 0xFF.
TEST_F(WorkFile, WipeSwitchWipesTheOldAndTheFinishedBackup) {
    options.keepBackups = false;
    options.wipeDeleted = true;
    Put(Path("OUTFILE.TXT"), "neu");
    Put(Path("OUTFILE.BAK"), "alt");
    ASSERT_EQ(::link(Path("OUTFILE.BAK").c_str(), Path("old-link").c_str()), 0);
    ASSERT_TRUE(OpenWorkFile(Path("OUTFILE.TXT")));
    EXPECT_EQ(Get(Path("old-link")), std::string(1024, '\xFF'));
    // This link is made after opening, because only then is OUTFILE.BAK the renamed work file.
    ASSERT_EQ(::link(Path("OUTFILE.BAK").c_str(), Path("run-link").c_str()), 0);
    Convert();
    FinishWorkFile();
    EXPECT_EQ(Get(Path("run-link")), std::string(1024, '\xFF'));
    EXPECT_FALSE(fs::exists(Path("OUTFILE.BAK")));
    EXPECT_EQ(Get(Path("OUTFILE.TXT")), "NEU");
}

// Without wipeDeleted the old backup is only removed, so its second name still shows the old
// bytes.
TEST_F(WorkFile, PlainBackupRemovalWithoutWipe) {
    options.keepBackups = false;
    Put(Path("OUTFILE.TXT"), "neu");
    Put(Path("OUTFILE.BAK"), "alt");
    ASSERT_EQ(::link(Path("OUTFILE.BAK").c_str(), Path("old-link").c_str()), 0);
    ASSERT_TRUE(OpenWorkFile(Path("OUTFILE.TXT")));
    EXPECT_EQ(Get(Path("old-link")), "alt");
}

}  // namespace
}  // namespace kw
