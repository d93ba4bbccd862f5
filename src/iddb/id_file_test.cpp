/*
 * Tests LoadIds and SaveIds against real files in a scratch folder. Each test writes a
 * KETTWERK.IDS byte image, loads it into the shared idStore, and checks IdsFlags, the pairs in age
 * order and the captured console text. Most tests then save again and compare the bytes written.
 * The fixture resets the store state and captures console output before each test, and releases
 * the capture, the test clock and every pair afterwards. The cases cover the older layouts being
 * rewritten in the V1.67 layout, broken files aborting with a RunStop, backup and temporary-file
 * handling, truncation to the newest MaxPairs and progress lines driven by a fake clock.
 */
#include "iddb/id_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <string>
#include <vector>

#include "helpers/helpers.h"
#include "iddb/iddb_test_support.h"
#include "idforms/maus_ids.h"

namespace kw {
namespace {

using testsupport::CrLf;
using testsupport::KeysByAge;
using test::ReadBytes;
using test::WriteBytes;

// The MausNet domain suffix as a std::string, so IDs in that domain can be built with +.
const std::string S(kMausNetDomainSuffix);

// The hash line of the current layout for the texts of a pair.
std::string HashLineFor(const std::string& fullId, const std::string& key) {
    // Writes a 16-bit value as four characters, high nibble first, each being 0x40 plus the
    // nibble; for example 0x1234 gives "ABCD" and 0x00FF gives "@@OO".
    auto nibbles = [](std::uint32_t v) {
        std::string t;
        for (int shift = 12; shift >= 0; shift -= 4)
            t += static_cast<char>(0x40 + ((v >> shift) & 0xF));
        return t;
    };
    // The same local part the store hashes: the text before the first "@", or nothing when the ID
    // has no "@".
    std::string local =
        fullId.find('@') == std::string::npos ? "" : fullId.substr(0, fullId.find('@'));
    // The layout is "]", four characters for the local-part hash, ":", then four characters for
    // the key hash, each taken from the low 16 bits of Crc32Text.
    return "]" + nibbles(Crc32Text(local) & 0xFFFF) + ":" + nibbles(Crc32Text(key) & 0xFFFF);
}

class IdFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testsupport::ResetIddbState();
        platform::CaptureConsole(&console);
        // Both paths are plain strings inside the scratch folder, so each test works on its own
        // copy of the database and backup.
        ids = folder / "KETTWERK.IDS";
        bak = folder / "KETTWERK.BAK";
    }
    void TearDown() override {
        platform::CaptureConsole(nullptr);
        // A test that installed a fake clock must not leave it to the next one; Reset frees every
        // pair so the store starts empty again.
        platform::SetClock(nullptr);
        Reset();
    }
    testsupport::ScratchFolder folder;
    std::string console;
    std::string ids, bak;
};

TEST_F(IdFileTest, EveryLayoutLoadsAndIsSavedAsTheCurrentOne) {
    // The hash line the saver computes for this record when the file gave none, or gave one too
    // short to read in full.
    const std::string foreignHash = HashLineFor("x1@gate.example", "#A1@X");
    struct Case {
        const char* what;
        std::string file;
        std::uint16_t flags;
        std::vector<std::string> keys;
        std::string saved;
    };
    // The flags line is four nibble characters: "@@@A" reads as 1 and "OOOO" as 0xFFFF. Because
    // only the low four bits count, "pqrs" reads as 0x0123 and is saved as "@ABC".
    const Case cases[] = {
        {"V1.67 stays byte for byte",
         CrLf({"V1.67", "@@@A", "x1@gate.example", "#A1@X", "]ABCD:@@OO"}),
         1,
         {"#A1@X"},
         CrLf({"V1.67", "@@@A", "x1@gate.example", "#A1@X", "]ABCD:@@OO"})},
        {"V1.67 ignores the sixth character of the hash line",
         CrLf({"V1.67", "OOOO", "x1@gate.example", "#A1@X", "]ABCD-@@OO"}),
         0xFFFF,
         {"#A1@X"},
         CrLf({"V1.67", "OOOO", "x1@gate.example", "#A1@X", "]ABCD:@@OO"})},
        {"flags and hashes take only the low four bits of a character",
         CrLf({"V1.67", "pqrs", "x1@gate.example", "#A1@X", "]QRST:abcd"}),
         0x0123,
         {"#A1@X"},
         CrLf({"V1.67", "@ABC", "x1@gate.example", "#A1@X", "]ABCD:ABCD"})},
        {"V1.62 with ]",
         CrLf({"V1.62", "x1@gate.example", "#A1@X", "]ABCD:@@OO"}),
         0,
         {"#A1@X"},
         CrLf({"V1.67", "@@@@", "x1@gate.example", "#A1@X", "]ABCD:@@OO"})},
        {"V1.62 with 15 hex",
         CrLf({"V1.62", "x1@gate.example", "#A1@X",
               "\x15"
               "ABCD:@@OO"}),
         0,
         {"#A1@X"},
         CrLf({"V1.67", "@@@@", "x1@gate.example", "#A1@X", "]ABCD:@@OO"})},
        {"headerless records get computed hashes",
         CrLf({"x1@gate.example", "#A1@X", "nohost", "#A2@X"}),
         0,
         {"#A1@X", "#A2@X"},
         CrLf({"V1.67", "@@@@", "x1@gate.example", "#A1@X", foreignHash, "nohost", "#A2@X",
               HashLineFor("nohost", "#A2@X")})},
        {"headerless: a last single line is no pair",
         CrLf({"x1@gate.example", "#A1@X", "dangling"}),
         0,
         {"#A1@X"},
         CrLf({"V1.67", "@@@@", "x1@gate.example", "#A1@X", foreignHash})},
        {"a file of one line yields no pair", "only line", 0, {}, CrLf({"V1.67", "@@@@"})},
        {"an empty file yields no pair", "", 0, {}, CrLf({"V1.67", "@@@@"})},
        {"a header alone yields no pair", CrLf({"V1.67", "@@@B"}), 2, {}, CrLf({"V1.67", "@@@B"})},
        {"the key line is cut to 11 characters",
         CrLf({"V1.67", "@@@@", "x1@gate.example", "#A12345@XYZABC", "]ABCD:@@OO"}),
         0,
         {"#A12345@XYZ"},
         CrLf({"V1.67", "@@@@", "x1@gate.example", "#A12345@XYZ", "]ABCD:@@OO"})},
        {"a derived pair is written in its rebuilt form",
         CrLf({"V1.67", "@@@@", "P.zz99@qq" + S, "#A12345@XY", "]ABCD:@@OO"}),
         0,
         {"#A12345@XY"},
         CrLf({"V1.67", "@@@@", "P.a12345@xy" + S, "#A12345@XY", "]ABCD:@@OO"})},
        {"a short hash line counts missing characters as 0",
         CrLf({"V1.67", "@@@@", "x1@gate.example", "#A1@X", "]AB"}),
         0,
         {"#A1@X"},
         CrLf({"V1.67", "@@@@", "x1@gate.example", "#A1@X", "]AB@@:" + foreignHash.substr(6)})},
        {"an ID line is cut to 255 characters",
         CrLf({"V1.67", "@@@@", std::string(300, 'x'), "#A1@X", "]ABCD:@@OO"}),
         0,
         {"#A1@X"},
         CrLf({"V1.67", "@@@@", std::string(255, 'x'), "#A1@X", "]ABCD:@@OO"})},
        {"1A hex ends the file",
         CrLf({"V1.67", "@@@@", "x1@gate.example", "#A1@X", "]ABCD:@@OO"}) + "\x1A" + "junk\r\n",
         0,
         {"#A1@X"},
         CrLf({"V1.67", "@@@@", "x1@gate.example", "#A1@X", "]ABCD:@@OO"})},
        {"lines ended by CR alone",
         "V1.67\r@@@@\rx1@gate.example\r#A1@X\r]ABCD:@@OO\r",
         0,
         {"#A1@X"},
         CrLf({"V1.67", "@@@@", "x1@gate.example", "#A1@X", "]ABCD:@@OO"})},
        {"no line end after the last line",
         "V1.67\r\n@@@@\r\nx1@gate.example\r\n#A1@X\r\n]ABCD:@@OO",
         0,
         {"#A1@X"},
         CrLf({"V1.67", "@@@@", "x1@gate.example", "#A1@X", "]ABCD:@@OO"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reset();
        // A value no case expects, so a layout without a flags line has to visibly set the flags
        // to 0.
        IdsFlags = 0x5555;
        test::WriteBytes(ids, c.file);
        EXPECT_TRUE(LoadIds(ids));
        EXPECT_EQ(IdsFlags, c.flags);
        EXPECT_EQ(KeysByAge(), c.keys);
        // Without backups each save replaces the file in place, so no KETTWERK.BAK is carried from
        // one case into the next.
        options.keepBackups = false;
        SaveIds(ids, true);
        EXPECT_EQ(test::ReadBytes(ids), c.saved);
    }
}

TEST_F(IdFileTest, LoadedPairsAreFoundAndKeepTheirHashes) {
    // The first record is derived, and its hash line is computed from the rebuilt ID. The second
    // record stores 0 for both hashes.
    test::WriteBytes(ids, CrLf({"V1.67", "@@@@", "P.zz99@qq" + S, "#A12345@XY",
                          HashLineFor("P.a12345@xy" + S, "#A12345@XY"), "x1@gate.example", "#A1@X",
                          "]@@@@:@@@@"}));
    LoadIds(ids);
    ASSERT_EQ(idStore.Count, 2);
    // The oldest pair is the first record in the file, because loading appends records in file
    // order.
    const IdPair& derived = *idStore.Oldest;
    EXPECT_TRUE(derived.Derived);
    // The derived pair keeps only the prefix before the first dot. The lookups show that the rest
    // is rebuilt from the Maus key, so "zz99@qq" from the file is lost.
    EXPECT_EQ(std::string(derived.InternetIdText()), "P");
    EXPECT_EQ(FindMausKey("P.a12345@xy" + S).str(), "#A12345@XY");
    EXPECT_EQ(FindInternetId("A12345@XY").str(), "<P.a12345@xy" + S + ">");
    // Hashes stored as 0 are computed by Insert.
    EXPECT_EQ(FindMausKey("x1@gate.example").str(), "#A1@X");
    EXPECT_EQ(FindInternetId("A1@X").str(), "<x1@gate.example>");
}

TEST_F(IdFileTest, ManyPairsSurviveTheBlockBoundaries) {
    // Without this option AddPair drops IDs that are themselves Maus-IDs.
    options.externalMausIds = true;
    for (int i = 0; i < 700; ++i) {
        std::string n = std::to_string(i);
        // Even and odd pairs alternate between derived IDs and foreign IDs of up to about 200
        // characters, so records of many lengths cross the 8,192-byte block boundaries.
        if (i % 2 == 0)
            AddPair("A" + n + "@XY", "P" + n + ".a" + n + "@xy" + S);
        else
            AddPair("A" + n + "@Q",
                    std::string(static_cast<std::size_t>(i % 200), 'm') + n + "@host.example");
    }
    std::vector<std::string> keys = KeysByAge();
    SaveIds(ids, true);
    std::string first = test::ReadBytes(ids);
    // More than three blocks, so the load has to read across at least three boundaries.
    ASSERT_GT(first.size(), 3 * 8192u);
    Reset();
    LoadIds(ids);
    EXPECT_EQ(KeysByAge(), keys);
    SaveIds(ids, true);
    // A byte-identical second save shows that loading and saving loses nothing.
    EXPECT_EQ(test::ReadBytes(ids), first);
    EXPECT_EQ(FindInternetId("A698@XY").str(), "<P698.a698@xy" + S + ">");
}

TEST_F(IdFileTest, ALineEndSplitByTheBufferIsOneLineEnd) {
    // Place CR at the last byte of the first 8,192-byte block and LF as the
    // first of the next, for every kind of line of a record.
    for (int shift = 0; shift < 3; ++shift) {
        SCOPED_TRACE(shift);
        std::string file = CrLf({"V1.67", "@@@@"});
        int records = 0;
        // Whole filler records are added until the file holds at least 8,000 bytes; the count is
        // needed for the total checked later.
        while (file.size() < 8000) {
            file += CrLf({"filler@host.example", "#A1@X", "]@@@@:@@@@"});
            ++records;
        }
        // The ID line starts at file.size(), so an ID of room characters puts its CR at 8191. For
        // shift 1 the ID is shorter by the key line plus its CRLF, which moves that CR to the key
        // line; shift 2 also takes off the hash line.
        std::size_t room = 8191 - file.size();  // the ID line's CR lands on 8191
        std::string id(room, 'z');
        std::string key = "#A2@X";
        std::string hash = "]@@@@:@@@@";
        if (shift == 1) {  // the key line's CR on 8191
            id.resize(room - key.size() - 2);
        } else if (shift == 2) {  // the hash line's CR on 8191
            id.resize(room - key.size() - 2 - hash.size() - 2);
        }
        file += CrLf({id, key, hash, "last@host.example", "#A3@X", "]@@@@:@@@@"});
        ASSERT_EQ(file[8191], '\r');
        ASSERT_EQ(file[8192], '\n');
        test::WriteBytes(ids, file);
        Reset();
        LoadIds(ids);
        // All the filler records, then the record split by the buffer, then the last record.
        EXPECT_EQ(idStore.Count, records + 2);
        EXPECT_EQ(idStore.Newest->MausKey.str(), "#A3@X");
        // The split record's ID must come back exactly, with no stray CR or LF joined to it or
        // left over for the next line.
        EXPECT_EQ(FullInternetId(*idStore.Newest->Prev).str(), id);
    }
}

TEST_F(IdFileTest, BrokenFilesAbortAndStayAsTheyWere) {
    struct Case {
        const char* what;
        std::string file;
        int code;
    };
    const Case cases[] = {
        {"key line without #", CrLf({"V1.67", "@@@@", "x1@gate.example", "A1@X", "]ABCD:@@OO"}),
         18},
        {"empty key line", CrLf({"V1.67", "@@@@", "x1@gate.example", "", "]ABCD:@@OO"}), 18},
        {"hash line with another mark", CrLf({"V1.62", "x1@gate.example", "#A1@X", "[ABCD:@@OO"}),
         18},
        {"record cut after its key line", CrLf({"V1.62", "x1@gate.example", "#A1@X"}), 18},
        {"second record broken",
         CrLf({"V1.67", "@@@@", "x1@gate.example", "#A1@X", "]ABCD:@@OO", "x2@gate.example",
               "#A2@X", ""}),
         18},
        {"headerless ID line with 15 hex",
         CrLf({"x1@gate.example", "#A1@X",
               "\x15"
               "ABC",
               "#A2@X"}),
         7},
        {"headerless key line with 15 hex",
         CrLf({"x1@gate.example",
               "\x15"
               "ABC"}),
         7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reset();
        console.clear();
        test::WriteBytes(ids, c.file);
        // A known backup shows that a failed load never rotates or rewrites KETTWERK.BAK.
        test::WriteBytes(bak, "older backup\r\n");
        try {
            LoadIds(ids);
            ADD_FAILURE() << "no abort";
        } catch (const RunStop& stop) {
            EXPECT_EQ(stop.code, c.code);
        }
        // The console text expected for each code, which is followed by the general abort line.
        std::string message =
            c.code == 18 ? "18: Ung\x81ltige KETTWERK.IDS\n"
                         : "7: Unzul\x84ssige KETTWERK.IDS-Datei. IDSPFLEG.EXE aufrufen!\n";
        EXPECT_NE(console.find(message + "Programm abgebrochen.\n"), std::string::npos) << console;
        EXPECT_EQ(test::ReadBytes(ids), c.file);
        EXPECT_EQ(test::ReadBytes(bak), "older backup\r\n");
        // No temporary or other file is left behind by the abort.
        EXPECT_EQ(folder.Names(), (std::vector<std::string>{"KETTWERK.BAK", "KETTWERK.IDS"}));
    }
}

TEST_F(IdFileTest, NoFileGivesAnEmptyStoreAndAnEmptySave) {
    // A missing file is not an error: the store stays empty and nothing is printed.
    EXPECT_TRUE(LoadIds(ids));
    EXPECT_EQ(idStore.Count, 0);
    EXPECT_EQ(console, "");
    SaveIds(ids, false);
    // An empty store is saved as the header alone with flags 0. No backup appears because there
    // was no earlier file.
    EXPECT_EQ(test::ReadBytes(ids), CrLf({"V1.67", "@@@@"}));
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"KETTWERK.IDS"});
}

TEST_F(IdFileTest, FlagsAndHashesAreWrittenAsNibbleText) {
    IdsFlags = 1;
    testsupport::InsertStored("x1@gate.example", "#A1@X", 0x1234, 0x00FF);
    // A pair marked Dropped is not written. The stored hashes 0x1234 and 0x00FF are written as
    // they are, not recomputed from the texts.
    testsupport::InsertStored("gone@gate.example", "#A2@X", 0, 0)->Dropped = true;
    SaveIds(ids, true);
    EXPECT_EQ(test::ReadBytes(ids), CrLf({"V1.67", "@@@A", "x1@gate.example", "#A1@X", "]ABCD:@@OO"}));
}

TEST_F(IdFileTest, SavingKeepsOneBackupOfThePreviousFile) {
    AddPair("A1@X", "x1@gate.example");
    SaveIds(ids, true);
    std::string firstSave = test::ReadBytes(ids);
    // The first save has no earlier file to back up, so no KETTWERK.BAK exists yet.
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"KETTWERK.IDS"});

    AddPair("A2@X", "x2@gate.example");
    SaveIds(ids, true);
    // Every later save turns the file it replaces into KETTWERK.BAK, overwriting the one before.
    EXPECT_EQ(test::ReadBytes(bak), firstSave);
    AddPair("A3@X", "x3@gate.example");
    // Read before the third save, so this is the content that the save must move to the backup.
    std::string secondSave = test::ReadBytes(ids);
    SaveIds(ids, true);
    EXPECT_EQ(test::ReadBytes(bak), secondSave);
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"KETTWERK.BAK", "KETTWERK.IDS"}));
    Reset();
    LoadIds(ids);
    EXPECT_EQ(KeysByAge(), (std::vector<std::string>{"#A1@X", "#A2@X", "#A3@X"}));
}

TEST_F(IdFileTest, WithoutBackupsNoBackupIsMadeOrTouched) {
    test::WriteBytes(ids, "old\r\n");
    options.keepBackups = false;
    AddPair("A1@X", "x1@gate.example");
    SaveIds(ids, true);
    // With backups off, the earlier "old" file is overwritten and no KETTWERK.BAK is created.
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"KETTWERK.IDS"});
    test::WriteBytes(bak, "a backup of an earlier run\r\n");
    SaveIds(ids, true);
    // An existing backup is also left untouched when backups are off.
    EXPECT_EQ(test::ReadBytes(bak), "a backup of an earlier run\r\n");
}

TEST_F(IdFileTest, TheTemporaryFileTakesAFreeName) {
    // The first temporary name is already taken, so the saver has to choose another one and must
    // not overwrite this file.
    test::WriteBytes(folder / "KETTWERK.$00", "somebody else's file");
    AddPair("A1@X", "x1@gate.example");
    SaveIds(ids, true);
    EXPECT_EQ(test::ReadBytes(folder / "KETTWERK.$00"), "somebody else's file");
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"KETTWERK.$00", "KETTWERK.IDS"}));
}

TEST_F(IdFileTest, AFailedWriteLeavesThePreviousDatabase) {
    // The child may write no more than 4 KB per file: the new contents
    // cannot be completed.
    const std::string previous = CrLf({"V1.67", "@@@@", "x1@gate.example", "#A1@X", "]ABCD:@@OO"});
    for (bool backups : {true, false}) {
        SCOPED_TRACE(backups);
        test::WriteBytes(ids, previous);
        test::WriteBytes(bak, "older backup\r\n");
        // The file size limit is set in a child process, so the test process keeps its own limit.
        // Exit 0 means the expected abort, 2 means the limit could not be set, 3 means a wrong
        // stop, and 4 means the save did not abort.
        int status = testsupport::RunInChild([&] {
            options.keepBackups = backups;
            LoadIds(ids);
            for (int i = 0; i < 1000; ++i)
                AddPair("A" + std::to_string(i) + "@Y",
                        "longer.id." + std::to_string(i) + "@gate.example");
            // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of killing the
            // child.
            std::signal(SIGXFSZ, SIG_IGN);
            struct rlimit limit {
                4096, 4096
            };
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
            try {
                SaveIds(ids, true);
            } catch (const RunStop& stop) {
                return stop.code == EFBIG && stop.location != 0 ? 0 : 3;
            }
            return 4;
        });
        // With and without backups, the failed save leaves the previous file and the older backup
        // exactly as they were.
        EXPECT_EQ(status, 0);
        EXPECT_EQ(test::ReadBytes(ids), previous);
        EXPECT_EQ(test::ReadBytes(bak), "older backup\r\n");
        EXPECT_EQ(folder.Names(), (std::vector<std::string>{"KETTWERK.BAK", "KETTWERK.IDS"}));
    }
}

TEST_F(IdFileTest, TruncationWritesTheNewestPairs) {
    struct Case {
        std::int32_t maxPairs;
        std::vector<int> written;
    };
    // A limit of 0 or less, or at least the number of pairs, writes all ten pairs. Any other limit
    // writes that many of the newest, for example 3 gives pairs 8 to 10.
    const Case cases[] = {
        {0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {10, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {9, {2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {3, {8, 9, 10}},
        {1, {10}},
        {-5, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {11, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maxPairs);
        Reset();
        for (int i = 1; i <= 10; ++i)
            AddPair("A" + std::to_string(i) + "@X", "id" + std::to_string(i) + "@h.example");
        MaxPairs = c.maxPairs;
        SaveIds(ids, true);
        EXPECT_EQ(idStore.Count, 10);  // nothing leaves the memory
        Reset();
        LoadIds(ids);
        std::vector<std::string> expected;
        for (int i : c.written) expected.push_back("#A" + std::to_string(i) + "@X");
        EXPECT_EQ(KeysByAge(), expected);
    }
}

TEST_F(IdFileTest, TheThirdArgumentReplacesTheLimit) {
    struct Case {
        std::vector<std::string> args;
        std::int32_t fromSwitch, expected;
    };
    // Judging by the cases, the third argument replaces MaxPairs when it is a whole number, a
    // number with a leading space, a "$" hex number ("$10" gives 16) or a negative number.
    // Trailing text, a trailing space, a switch, an empty argument or no argument leaves the value
    // from the switch.
    const Case cases[] = {
        {{"K.IDS", "K\x9ARZEN", "3"}, 0, 3},
        {{"K.IDS", "k\x81rzen", " 4"}, 9, 4},
        {{"K.IDS", "KURZEN", "$10"}, 0, 16},
        {{"K.IDS", "K\x9ARZEN", "-2"}, 5, -2},
        {{"K.IDS", "K\x9ARZEN", "12x"}, 7, 7},
        {{"K.IDS", "K\x9ARZEN", "4 "}, 7, 7},
        {{"K.IDS", "K\x9ARZEN", "/I5000"}, 5000, 5000},
        {{"K.IDS", "K\x9ARZEN", ""}, 6, 6},
        {{"K.IDS", "K\x9ARZEN"}, 6, 6},
    };
    for (const Case& c : cases) {
        testsupport::SetArguments(c.args);
        MaxPairs = c.fromSwitch;
        ApplyPairLimitArgument();
        EXPECT_EQ(MaxPairs, c.expected) << (c.args.size() > 2 ? c.args[2] : "(none)");
    }

    // SaveIds applies it too.
    for (int i = 1; i <= 5; ++i)
        AddPair("A" + std::to_string(i) + "@X", "id" + std::to_string(i) + "@h.example");
    // SaveIds reads the third argument itself, so the limit 2 applies even though MaxPairs is 0,
    // and only pairs 4 and 5 reach the file.
    testsupport::SetArguments({ids, "K\x9ARZEN", "2"});
    MaxPairs = 0;
    SaveIds(ids, false);
    Reset();
    LoadIds(ids);
    EXPECT_EQ(KeysByAge(), (std::vector<std::string>{"#A4@X", "#A5@X"}));
}

// A clock whose seconds value moves on with every reading.
void UseTickingClock() {
    // The counter lives in a shared_ptr, so every copy of the lambda advances the same count; each
    // reading gives the next second, wrapping at 60.
    auto second = std::make_shared<int>(0);
    platform::SetClock([second] {
        platform::DateTime t;
        t.second = (*second)++ % 60;
        return t;
    });
}

std::string Column3(std::size_t percent) {
    std::string digits = std::to_string(percent);
    // Right-aligned in three columns, for example 45 becomes " 45". Values of four or more digits
    // are not expected.
    return std::string(3 - digits.size(), ' ') + digits;
}

// The clock is looked at for the first record and every 32nd after it.
TEST_F(IdFileTest, ProgressLinesWhileLoading) {
    // Each record takes 36 bytes and the file 2,533, so the percentages at records 32 and 64 are
    // 115200/2533 = 45 and 230400/2533 = 90.
    const std::string record = CrLf({"x1@gate.example", "#A1@X", "]ABCD:@@OO"});
    std::string file = CrLf({"V1.67", "@@@@"});
    for (int i = 0; i < 70; ++i) file += record;
    test::WriteBytes(ids, file);
    UseTickingClock();
    LoadIds(ids);
    std::string percentages;
    for (std::size_t r : {0u, 32u, 64u})
        percentages += "\r" + Column3(r * record.size() * 100 / file.size());
    EXPECT_EQ(console,
              "  0% der " + ids + " geladen" + percentages + "\r" + ids + " geladen.          \n");
    EXPECT_EQ(idStore.Count, 70);

    // A still clock: no refreshes; the old layout never shows a percentage.
    platform::SetClock([] { return platform::DateTime{}; });
    console.clear();
    Reset();
    LoadIds(ids);
    EXPECT_EQ(console, "  0% der " + ids + " geladen\r" + ids + " geladen.          \n");
    UseTickingClock();
    // A headerless file shows no percentage even with a ticking clock.
    test::WriteBytes(ids, CrLf({"x1@gate.example", "#A1@X", "x2@gate.example", "#A2@X"}));
    console.clear();
    Reset();
    LoadIds(ids);
    EXPECT_EQ(console, "  0% der " + ids + " geladen\r" + ids + " geladen.          \n");
}

TEST_F(IdFileTest, ProgressLinesWhileSaving) {
    struct Case {
        int pairs;
        std::int32_t maxPairs;
        std::string percentages;
    };
    const Case cases[] = {
        {70, 0, "\r  0\r" + Column3(32 * 100 / 69) + "\r" + Column3(64 * 100 / 69)},
        {3, 0, "\r  0"},
        {1, 0, "\r100"},  // one pair: nothing to divide, all done
        {4, 1, "\r100"},
        {0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pairs);
        Reset();
        for (int i = 1; i <= c.pairs; ++i)
            AddPair("A" + std::to_string(i) + "@X", "id" + std::to_string(i) + "@h.example");
        MaxPairs = c.maxPairs;
        UseTickingClock();
        console.clear();
        SaveIds(ids, false);
        EXPECT_EQ(console, "  0% der " + ids + " gespeichert" + c.percentages + "\r" + ids +
                               " gespeichert.         \n");
        console.clear();
        // A quiet save prints nothing.
        SaveIds(ids, true);
        EXPECT_EQ(console, "");
    }
}

}  // namespace
}  // namespace kw
