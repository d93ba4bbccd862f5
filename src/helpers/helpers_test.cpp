/*
 * Table-driven unit tests for the helpers. Most tests list input and expected rows and loop over
 * them, streaming the input into the failure message so a failing row names itself. Edge values
 * such as INT64_MIN, the 32-bit limits, empty texts and a 200000-node chain are covered. The
 * HelperFiles fixture makes a fresh directory with mkdtemp for each test and deletes it in
 * TearDown, so file tests never see one another's files.
 */
#include "helpers/helpers.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "control/abort.h"

namespace kw {
namespace {

TEST(UpperCaseDe, MapsLettersAndTheThreeUmlautsOnly) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"gr\x94\xE1" "e", "GR\x99\xE1" "E"},         // größe -> GRÖßE, ß stays
        {"\x84\x94\x81", "\x8E\x99\x9A"},             // äöü -> ÄÖÜ
        {"\x8E\x99\x9A", "\x8E\x99\x9A"},             // capitals stay
        {"\x82\x87\xA4", "\x82\x87\xA4"},             // é ç ñ stay
        {"az AZ 09 {}`@[", "AZ AZ 09 {}`@["},          // only a-z move
        {"", ""},
    };
    // Size is checked as well because upper-casing must map byte for byte and never change the
    // length.
    for (const Case& c : cases) {
        Str255 t(std::string_view(c.in));
        UpperCaseDe(t);
        EXPECT_EQ(t.view(), c.out) << c.in;
        EXPECT_EQ(t.size(), c.in.size());
    }
}

// Rows cover length mismatch, a plain letter against an umlaut capital, and accented bytes that
// must not pair up.
TEST(SameTextDe, ComparesAfterGermanUpperCasing) {
    struct Case {
        std::string a, b;
        bool same;
    } cases[] = {
        {"k\x81rzen", "K\x9ARZEN", true},
        {"K\x81rZeN", "K\x9ARZEN", true},
        {"KURZEN", "K\x9ARZEN", false},
        {"\x8E", "\x84", true},    // Ä = ä
        {"\x82", "\x90", false},   // é != É
        {"abc", "abcd", false},
        {"", "", true},
        {"a\xE1", "A\xE1", true},
    };
    for (const Case& c : cases) EXPECT_EQ(SameTextDe(c.a, c.b), c.same) << c.a << " / " << c.b;
}

TEST(DecimalText, WritesPlainDecimal) {
    EXPECT_EQ(DecimalText(0).view(), "0");
    EXPECT_EQ(DecimalText(42).view(), "42");
    EXPECT_EQ(DecimalText(-7).view(), "-7");
    // INT64_MIN exercises the unsigned magnitude path, since its negation does not fit in int64_t.
    EXPECT_EQ(DecimalText(INT64_MIN).view(), "-9223372036854775808");
    EXPECT_EQ(DecimalText(2147483647).view(), "2147483647");
}

// value is checked on failed rows too, so every refused text must leave 0. Edge rows include
// 2147483648 just past the maximum, nine hex digits and a trailing blank.
TEST(ReadWholeNumber, AcceptsOnlyWholeTexts) {
    struct Case {
        std::string text;
        bool ok;
        std::int32_t value;
    } cases[] = {
        {"42", true, 42},
        {" 42", true, 42},
        {"   +42", true, 42},
        {"-7", true, -7},
        {"$1F", true, 31},
        {"$1f", true, 31},
        {"-$10", true, -16},
        {"$FFFFFFFF", true, -1},
        {"$7FFFFFFF", true, 2147483647},
        {"2147483647", true, 2147483647},
        {"-2147483648", true, INT32_MIN},
        {"007", true, 7},
        {"42 ", false, 0},
        {"4 2", false, 0},
        {"2147483648", false, 0},
        {"-2147483649", false, 0},
        {"99999999999999999999", false, 0},
        {"$123456789", false, 0},
        {"$", false, 0},
        {"$G", false, 0},
        {"", false, 0},
        {"   ", false, 0},
        {"-", false, 0},
        {"+", false, 0},
        {"- 5", false, 0},
        {"12x", false, 0},
        {"1.5", false, 0},
    };
    for (const Case& c : cases) {
        WholeNumber n = ReadWholeNumber(c.text);
        EXPECT_EQ(n.ok, c.ok) << "'" << c.text << "'";
        EXPECT_EQ(n.value, c.value) << "'" << c.text << "'";
    }
}

TEST(PadZeros, PadsToWidthOnly) {
    EXPECT_EQ(PadZeros("7", 2).view(), "07");
    // Text wider than the width comes back unchanged rather than cut.
    EXPECT_EQ(PadZeros("2024", 2).view(), "2024");
    EXPECT_EQ(PadZeros("", 3).view(), "000");
    EXPECT_EQ(PadZeros("12", 2).view(), "12");
}

// The "123456789" row is the usual CRC-32 check value. The last row holds an embedded zero byte,
// so it needs the length-taking string constructor.
TEST(Crc32Text, MatchesTheStandardChecksum) {
    struct Case {
        std::string text;
        std::uint32_t crc;
    } cases[] = {
        {"", 0x00000000u},
        {"123456789", 0xCBF43926u},
        {"a", 0xE8B7BE43u},
        {"abc", 0x352441C2u},
        {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
        {std::string("\xFF\x00\x80", 3), 0xAC616EDFu},
    };
    for (const Case& c : cases) EXPECT_EQ(Crc32Text(c.text), c.crc) << c.text;
}

TEST(HexValue, ReadsEveryCharacterAsADigit) {
    struct Case {
        std::string text;
        std::uint32_t value;
    } cases[] = {
        {"1a", 26u},
        {"1A", 26u},
        {"0", 0u},
        {"", 0u},
        {"FFFFFFFF", 0xFFFFFFFFu},
        {"123456789", 0x23456789u},  // only the last eight digits count
        {"G", 16u},                  // no character is refused: 'G' - 55
        {"z", 35u},                  // upper-cased first
        {"/", 0xFFFFFFFFu},          // '/' - 48 = -1, kept as 32 bits
    };
    for (const Case& c : cases) EXPECT_EQ(HexValue(c.text), c.value) << c.text;
}

TEST(SplitFileName, CutsAtEverySeparatorAndTheLastDot) {
    struct Case {
        std::string path, folder, name, extension;
    } cases[] = {
        {"C:\\FRONTEND\\OUTFILE.TXT", "C:\\FRONTEND\\", "OUTFILE", ".TXT"},
        {"C:\\FRONTEND\\OUTFILE", "C:\\FRONTEND\\", "OUTFILE", ""},
        {"C:\\FRONT.END\\OUTFILE", "C:\\FRONT.END\\", "OUTFILE", ""},
        {"C:\\FRONT.END\\OUTFILE.TXT", "C:\\FRONT.END\\", "OUTFILE", ".TXT"},
        {"C:OUTFILE.TXT", "C:", "OUTFILE", ".TXT"},
        {"/var/box.d/infile.txt", "/var/box.d/", "infile", ".txt"},
        {"a/b\\c:d.e", "a/b\\c:", "d", ".e"},
        {"archive.tar.gz", "", "archive.tar", ".gz"},
        {"OUTFILE.", "", "OUTFILE", "."},
        {".hidden", "", "", ".hidden"},
        {"", "", "", ""},
        {"dir/", "dir/", "", ""},
    };
    for (const Case& c : cases) {
        SplitName s = SplitFileName(c.path);
        EXPECT_EQ(s.folder, c.folder) << c.path;
        EXPECT_EQ(s.name, c.name) << c.path;
        EXPECT_EQ(s.extension, c.extension) << c.path;
    }
}

// The empty "" node must still count as a node, and SetText with 300 characters shows that Str255
// keeps only 255.
TEST(TextList, AppendsInOrderAndReleasesLongChains) {
    TextList list;
    EXPECT_EQ(TextOf(list.get()), "");
    AppendText(list, "eins");
    AppendText(list, "");
    AppendText(list, "drei");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(TextOf(list.get()), "eins");
    EXPECT_TRUE(HasNext(*list));
    EXPECT_EQ(TextOf(list->next.get()), "");
    EXPECT_EQ(TextOf(list->next->next.get()), "drei");
    EXPECT_FALSE(HasNext(*list->next->next));
    SetText(*list, std::string(300, 'x'));
    EXPECT_EQ(TextOf(list.get()).size(), 255u);
    ReleaseChain(list);
    EXPECT_EQ(list, nullptr);

    // A chain far longer than any header must not overflow the stack.
    TextNode* last = nullptr;
    list = CreateTextNode("0");
    last = list.get();
    // The chain is linked by hand through `last` because AppendText walks from the head on every
    // call, which would make 200000 appends quadratic.
    for (int i = 0; i < 200000; ++i) {
        last->next = CreateTextNode("x");
        last = last->next.get();
    }
    ReleaseChain(list);
    EXPECT_EQ(list, nullptr);
}

class HelperFiles : public ::testing::Test {
protected:
    std::string dir;
    void SetUp() override {
        char tmpl[] = "/tmp/kw-helpers-XXXXXX";
        // An ASSERT in SetUp stops the test if no directory could be made.
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string Make(const std::string& name, const std::string& bytes) {
        std::string path = dir + "/" + name;
        // The temporary ofstream is closed at the end of the statement, so the file is complete
        // before its path is returned.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
};

TEST_F(HelperFiles, FileExistsNeedsAnUpdatableFile) {
    EXPECT_FALSE(FileExists(""));
    EXPECT_FALSE(FileExists(dir + "/missing"));
    EXPECT_FALSE(FileExists(dir));  // a folder is no file
    std::string there = Make("there.txt", "x");
    EXPECT_TRUE(FileExists(there));
    if (::geteuid() != 0) {  // root may write anything
        ::chmod(there.c_str(), 0444);
        EXPECT_FALSE(FileExists(there));
    }
}

TEST_F(HelperFiles, FileExistsOpensNamesWithUmlautsTypedInCp850) {
    Make("gr\xC3\xB6\xC3\x9F" "e.txt", "x");  // größe.txt on disk (UTF-8)
    EXPECT_TRUE(FileExists(dir + "/gr\x94\xE1" "e.txt"));
}

// A missing file must end in a RunStop carrying the error code and a nonzero location; FAIL
// catches the case where nothing is thrown.
TEST_F(HelperFiles, FileSizeOfGivesBytesAndFailsInternallyWhenMissing) {
    EXPECT_EQ(FileSizeOf(Make("a", std::string(1500, 'a'))), 1500);
    EXPECT_EQ(FileSizeOf(Make("e", "")), 0);
    try {
        FileSizeOf(dir + "/missing");
        FAIL() << "no stop";
    } catch (const RunStop& stop) {
        EXPECT_EQ(stop.code, 2);  // ENOENT
        EXPECT_NE(stop.location, 0);
    }
}

}  // namespace
}  // namespace kw
