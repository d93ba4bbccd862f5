/*
 * Checks KETTWERK.DSI from both ends. On the Outfile side, CreateDeletionCommandFile opens the
 * file, NoteForDeletion appends "#<Maus-ID>", CRLF, "BX", CRLF for each mail older than the cutoff
 * of its letter, and CloseDeletionCommandFile ends the file. On the Infile side,
 * CopyDeletionCommands copies the file into a new one up to 8,192 bytes and stops the run with
 * code 20 above that. The tests use the OutfileTest folder, file and console helpers.
 */
#include "outfile/deletion_commands.h"

#include <gtest/gtest.h>

#include <string>

#include "idforms/maus_ids.h"
#include "outfile/outfile_test_support.h"

namespace kw::test {
namespace {

class DeletionCommands : public OutfileTest {
protected:
    void SetUp() override {
        OutfileTest::SetUp();
        options.deletePms = true;
        // The trailing "/" is needed because DeletionCommandFileName joins folder and file name
        // with no separator of its own.
        options.pmDeletionDir = dir.string() + "/";
        DeletionTable[0].Letter = 'P';
        DeletionTable[0].Cutoff = "19960315";
        DeletionTable[1].Letter = 'A';
        DeletionTable[1].Cutoff = "19960101";
    }
    void TearDown() override {
        // The module keeps the command file open between create and close.
        try {
            // A RunStop from this close is swallowed, so the base TearDown still runs.
            CloseDeletionCommandFile();
        } catch (const RunStop&) {
        }
        OutfileTest::TearDown();
    }
    void Note(const std::string& id, const std::string& bValue) {
        // NoteForDeletion reads the global message, so it is cleared first and no field from an
        // earlier note leaks in.
        ClearMessage(message);
        message.id = id;
        message.bValue = bValue;
        NoteForDeletion();
    }
    // Copies KETTWERK.DSI into a new file; returns that file's bytes, or
    // the code of a stop as "stop <code>".
    std::string Copy() {
        platform::File out = platform::CreateFile(PathOf("INFILE.NEU"));
        // The console is cleared on every copy, so after a loop it holds only what the last copy
        // printed.
        console.clear();
        std::string result;
        try {
            CopyDeletionCommands(out);
            platform::Close(out);
            result = ReadBytes(PathOf("INFILE.NEU"));
        } catch (const RunStop& stop) {
            platform::CloseQuietly(out);
            result = "stop " + std::to_string(stop.code);
        }
        return result;
    }
};

// The folder is used exactly as given: "D:" gives "D:KETTWERK.DSI" and an empty folder gives the
// bare name.
TEST_F(DeletionCommands, FileNameFollowsTheFolderOfTheLFile) {
    struct Case {
        std::string folder;
        std::string name;
    };
    const Case cases[] = {
        {"", "KETTWERK.DSI"},
        {"C:\\BOX\\", "C:\\BOX\\KETTWERK.DSI"},
        {"D:", "D:KETTWERK.DSI"},
    };
    for (const auto& c : cases) {
        options.pmDeletionDir = c.folder;
        EXPECT_EQ(DeletionCommandFileName().str(), c.name);
    }
}

TEST_F(DeletionCommands, NoteForDeletion) {
    const std::string S(kMausNetDomainSuffix);
    struct Case {
        const char* what;
        std::string id;
        std::string bValue;
        std::string written;
        int seenP, deletedP, seenA, deletedA;
    };
    // Characters 2 to 9 are compared as text with the cutoff, and only "less" deletes. "P19960315"
    // equals 19960315 and stays. "P1996" gives "1996", a prefix that sorts before it, and is
    // deleted. "P" alone gives an empty string and is deleted. A lower-case letter finds no entry
    // and counts nowhere.
    const Case cases[] = {
        {"older than the cutoff", "A12@XY", "P19960101", "#A12@XY\r\nBX\r\n", 1, 1, 0, 0},
        {"the cutoff date itself", "A12@XY", "P19960315", "", 1, 0, 0, 0},
        {"newer", "A12@XY", "P19960401", "", 1, 0, 0, 0},
        {"second entry", "A13@XY", "A19951231", "#A13@XY\r\nBX\r\n", 0, 0, 1, 1},
        {"letter without entry", "A14@XY", "X19900101", "", 0, 0, 0, 0},
        {"lower-case letter", "A14@XY", "p19900101", "", 0, 0, 0, 0},
        {"empty B value", "A14@XY", "", "", 0, 0, 0, 0},
        {"short date compares as text", "A15@XY", "P1996", "#A15@XY\r\nBX\r\n", 1, 1, 0, 0},
        {"letter alone", "A15@XY", "P", "#A15@XY\r\nBX\r\n", 1, 1, 0, 0},
        {"only characters 2 to 9 count", "A16@XY", "P19960315x", "", 1, 0, 0, 0},
        {"MausNet Internet ID", "pre.a17@xy" + S, "P19950101", "#A17@XY\r\nBX\r\n", 1, 1, 0, 0},
        {"umlaut box", "pre.a18@kae" + S, "P19950101", "#A18@KAE\r\nBX\r\n", 1, 1, 0, 0},
        {"other ID kept as it is", "1234@host.de", "P19950101", "#1234@host.de\r\nBX\r\n", 1, 1, 0, 0},
    };
    for (const auto& c : cases) {
        // The counters are reset and the file is recreated for each case, so the file holds only
        // that case's command.
        for (DeletionSpec& entry : DeletionTable) entry.Seen = entry.Deleted = 0;
        CreateDeletionCommandFile();
        Note(c.id, c.bValue);
        CloseDeletionCommandFile();
        EXPECT_EQ(ReadBytes(PathOf("KETTWERK.DSI")), c.written) << c.what;
        EXPECT_EQ(DeletionTable[0].Seen, c.seenP) << c.what;
        EXPECT_EQ(DeletionTable[0].Deleted, c.deletedP) << c.what;
        EXPECT_EQ(DeletionTable[1].Seen, c.seenA) << c.what;
        EXPECT_EQ(DeletionTable[1].Deleted, c.deletedA) << c.what;
    }
}

// Creating the file empties an old one. The commands follow the order of the notes, and Seen
// counts all 3 mails while Deleted counts only the 2 older ones.
TEST_F(DeletionCommands, CommandsFollowTheOutfileOrderAndCreateEmptiesTheFile) {
    WriteBytes(PathOf("KETTWERK.DSI"), "#OLD@XY\r\nBX\r\n");
    CreateDeletionCommandFile();
    EXPECT_EQ(ReadBytes(PathOf("KETTWERK.DSI")), "");
    Note("P1@XY", "P19950101");
    Note("P2@XY", "P19990101");
    Note("P3@XY", "P19950102");
    CloseDeletionCommandFile();
    EXPECT_EQ(ReadBytes(PathOf("KETTWERK.DSI")), CrLf({"#P1@XY", "BX", "#P3@XY", "BX"}));
    EXPECT_EQ(DeletionTable[0].Seen, 3);
    EXPECT_EQ(DeletionTable[0].Deleted, 2);
}

TEST_F(DeletionCommands, CopyIntoTheInfile) {
    struct Case {
        const char* what;
        int size;  // -1: no file
        std::string result;
    };
    std::string commands = CrLf({"#P1@XY", "BX"});
    std::string exact(8192, 'x');
    // 8,192 bytes still copy in full; one byte more stops the run with code 20 and writes no
    // output file.
    const Case cases[] = {
        {"no file", -1, ""},
        {"empty file", 0, ""},
        {"commands", static_cast<int>(commands.size()), commands},
        {"exactly 8192 bytes", 8192, exact},
        {"8193 bytes", 8193, "stop 20"},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(PathOf("KETTWERK.DSI"));
        std::string bytes;
        if (c.size >= 0) {
            // The commands case writes the real command text, and every other size writes that
            // many "x" bytes.
            bytes = c.result == commands ? commands : std::string(static_cast<std::size_t>(c.size), 'x');
            WriteBytes(PathOf("KETTWERK.DSI"), bytes);
        }
        EXPECT_EQ(Copy(), c.result) << c.what;
        if (c.size >= 0) {
            // The Infile run leaves the file as it was.
            EXPECT_EQ(ReadBytes(PathOf("KETTWERK.DSI")), bytes) << c.what;
        }
    }
    // Only the abort of the 8,193-byte case is left here, since each copy clears the console
    // first.
    EXPECT_EQ(console, "20: KETTWERK.DSI zu gro\xE1!\nProgramm abgebrochen.\n");
}

TEST_F(DeletionCommands, OutfileRunThenInfileCopy) {
    CreateDeletionCommandFile();
    for (int i = 0; i < 3; ++i) Note("P" + std::to_string(i) + "@XY", "P19950101");
    CloseDeletionCommandFile();
    std::string expected = CrLf({"#P0@XY", "BX", "#P1@XY", "BX", "#P2@XY", "BX"});
    EXPECT_EQ(Copy(), expected);
    // The copy neither removes nor changes KETTWERK.DSI, so a second copy gives the same bytes.
    EXPECT_EQ(Copy(), expected);  // every Infile run gets the same commands
}

}  // namespace
}  // namespace kw::test
