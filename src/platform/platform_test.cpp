#include "platform/platform.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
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
