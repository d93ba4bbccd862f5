#include "platform/platform.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "control/abort.h"

namespace kw::platform {
namespace {

struct CharsetCase {
    const char* utf8;
    const char* cp850;
};

TEST(Charset, ConvertsBothWaysForEveryCp850Letter) {
    const CharsetCase cases[] = {
        {"k\xC3\xBCrzen", "k\x81rzen"},          // ü
        {"\xC3\x84\xC3\x96\xC3\x9C", "\x8E\x99\x9A"},  // ÄÖÜ
        {"gro\xC3\x9F", "gro\xE1"},              // ß
        {"\xE2\x96\x91", "\xB0"},                // a box-drawing shade
        {"\xC2\xA0", "\xFF"},                    // no-break space
        {"plain ASCII", "plain ASCII"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Cp850ToUtf8(c.cp850), c.utf8) << c.utf8;
        auto back = Utf8ToCp850(c.utf8);
        ASSERT_TRUE(back.has_value()) << c.utf8;
        EXPECT_EQ(*back, c.cp850);
    }
}

TEST(Charset, EveryHighByteSurvivesARoundTrip) {
    for (int b = 0x80; b <= 0xFF; ++b) {
        std::string one(1, static_cast<char>(b));
        auto back = Utf8ToCp850(Cp850ToUtf8(one));
        ASSERT_TRUE(back.has_value()) << b;
        EXPECT_EQ(*back, one) << b;
    }
}

TEST(Charset, ArgumentsKeepWhatCp850CannotTake) {
    // Valid UTF-8 outside CP850 and invalid UTF-8 stay as they came.
    EXPECT_EQ(ArgumentToCp850("\xE2\x82\xAC"), "\xE2\x82\xAC");  // euro sign
    EXPECT_EQ(ArgumentToCp850("k\xFCrzen"), "k\xFCrzen");        // Latin-1 bytes
    EXPECT_EQ(ArgumentToCp850("K\xC3\x9CRZEN"), "K\x9ARZEN");
    EXPECT_FALSE(Utf8ToCp850("\xC3").has_value());               // cut sequence
    EXPECT_FALSE(Utf8ToCp850("\xED\xA0\x80").has_value());       // surrogate
}

TEST(FileNames, Cp850NamesOpenTheUtf8File) {
    char tmpl[] = "/tmp/kw-platform-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string dir = tmpl;
    std::string utf8Name = dir + "/gr\xC3\xBC\xC3\x9F" "e.txt";
    { std::ofstream(utf8Name) << "x"; }
    std::string cp850Name = dir + "/gr\x81\xE1" "e.txt";
    EXPECT_EQ(SystemFileName(cp850Name), utf8Name);
    EXPECT_TRUE(CanOpenForUpdate(cp850Name));
    EXPECT_TRUE(Exists(cp850Name));
    std::filesystem::remove_all(dir);
}

TEST(Files, FailuresBecomeInternalFailuresWithErrno) {
    try {
        OpenForReading("/nonexistent-folder/none.txt");
        FAIL() << "no stop";
    } catch (const RunStop& stop) {
        EXPECT_EQ(stop.code, 2);  // ENOENT
        EXPECT_NE(stop.location, 0);
    }
}

TEST(Files, ExistsForUpdateNeedsAWritableRegularFile) {
    char tmpl[] = "/tmp/kw-platform-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string dir = tmpl;
    EXPECT_FALSE(CanOpenForUpdate(""));
    EXPECT_FALSE(CanOpenForUpdate(dir));  // a folder
    EXPECT_FALSE(CanOpenForUpdate(dir + "/missing"));
    std::string f = dir + "/f";
    { std::ofstream(f) << "x"; }
    EXPECT_TRUE(CanOpenForUpdate(f));
    if (geteuid() != 0) {  // root may write anything
        std::filesystem::permissions(f, std::filesystem::perms::owner_read);
        EXPECT_FALSE(CanOpenForUpdate(f));
    }
    std::filesystem::remove_all(dir);
}

TEST(Clock, TestsCanFixIt) {
    SetClock([] { return DateTime{1996, 5, 10, 23, 59, 58}; });
    DateTime t = Now();
    EXPECT_EQ(t.year, 1996);
    EXPECT_EQ(t.second, 58);
    SetClock({});
    EXPECT_GE(Now().year, 2024);
}

TEST(Console, CaptureKeepsCp850) {
    std::string sink;
    CaptureConsole(&sink);
    ConsoleLine("gr\x81\xE1");
    CaptureConsole(nullptr);
    EXPECT_EQ(sink, "gr\x81\xE1\n");
}

}  // namespace
}  // namespace kw::platform

namespace kw::platform {
namespace {

// Reads at any offset and of any length give the file's bytes, whatever
// the read-ahead holds, also across its edges and at the end of the file;
// for a small file read through the system and for a large, mapped one.
class FileReads : public ::testing::TestWithParam<int> {};

TEST_P(FileReads, SeeksAndReadsGiveTheFileBytes) {
    char tmpl[] = "/tmp/kw-platform-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string dir = tmpl;
    std::string name = dir + "/data";
    std::string bytes;
    for (int i = 0; i < GetParam(); ++i) bytes += static_cast<char>((i * 7 + i / 251) & 0xFF);
    { std::ofstream(name, std::ios::binary) << bytes; }

    File f = OpenForReading(name);
    struct Step {
        std::int64_t offset;
        std::size_t length;
    };
    const Step steps[] = {{0, 10},        {10, 8192},      {65530, 20},     {65536, 1},
                          {70000, 100000}, {5, 3},         {131000, 70000}, {199990, 100},
                          {200000, 10},   {65535, 131072}, {100, 65536}};
    for (const Step& s : steps) {
        Seek(f, s.offset);
        std::string got(s.length, '\0');
        got.resize(Read(f, got.data(), s.length));
        std::size_t from = std::min<std::size_t>(static_cast<std::size_t>(s.offset), bytes.size());
        EXPECT_EQ(got, bytes.substr(from, s.length)) << s.offset << "+" << s.length;
    }
    // Reading on without a Seek continues where the last read ended.
    Seek(f, 1000);
    std::string a(3000, '\0'), b(3000, '\0');
    Read(f, a.data(), a.size());
    Read(f, b.data(), b.size());
    EXPECT_EQ(a + b, bytes.substr(1000, 6000));
    // Bytes added after the file was opened are read too.
    { std::ofstream(name, std::ios::binary | std::ios::app) << "tail"; }
    Seek(f, static_cast<std::int64_t>(bytes.size()) - 2);
    std::string end(10, '\0');
    end.resize(Read(f, end.data(), end.size()));
    EXPECT_EQ(end, bytes.substr(bytes.size() - 2) + "tail");
    Close(f);
    std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(SmallAndLarge, FileReads, ::testing::Values(200000, 600000));

// A large file read through hands its pages back as it goes; read again
// from the start it still gives its bytes.
TEST(Files, ALargeFileReadsAgainAfterItsPagesWentBack) {
    char tmpl[] = "/tmp/kw-platform-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string dir = tmpl;
    std::string name = dir + "/large";
    std::string bytes(9 * 1024 * 1024, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 13 + i / 4093) & 0xFF);
    { std::ofstream(name, std::ios::binary) << bytes; }
    File f = OpenForReading(name);
    std::string all;
    std::string piece(8192, '\0');
    for (std::size_t got; (got = Read(f, piece.data(), piece.size())) > 0;) all.append(piece, 0, got);
    EXPECT_TRUE(all == bytes);
    Seek(f, 12345);
    std::string again(100000, '\0');
    again.resize(Read(f, again.data(), again.size()));
    EXPECT_TRUE(again == bytes.substr(12345, 100000));
    Close(f);
    std::filesystem::remove_all(dir);
}

// Gathered writes land where the file stood when they were made, also
// after a Seek, and are all there once the file is closed.
TEST(Files, GatheredWritesLandInPlace) {
    char tmpl[] = "/tmp/kw-platform-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string dir = tmpl;
    std::string name = dir + "/out";
    File f = CreateFile(name);
    std::string big(100000, 'x');
    Write(f, "head");
    Write(f, big);
    Write(f, "tail");
    EXPECT_EQ(SizeOf(f), 100008);
    Close(f);
    File g = OpenForOverwrite(name);
    Seek(g, 2);
    Write(g, "AD");
    Close(g);
    std::ifstream in(name, std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(all, "heAD" + big + "tail");
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace kw::platform
