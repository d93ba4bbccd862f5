// A file whose messages already have their header lines in the fixed
// order and need no conversion goes through the layer byte for byte,
// whatever the lengths of its messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "frontend/frontend_test_support.h"

namespace kw {
namespace {

using test::ExchangeTest;

// Writes fixture files of messages in the fixed header order, with bodies
// of many lengths.
class MessageFileGenerator {
public:
    // Seeding the generator with the case's start value makes every run of one case produce the
    // same file, so a failure can be reproduced.
    MessageFileGenerator(unsigned start, Direction direction) : random_(start), direction_(direction) {}

    // The file is built as an optional #HEAD block (Outfile only), then `messages` random
    // messages, then six messages padded to exact sizes, then a #LOG or #CMD block, then one
    // header-only message, and finally the "#" line.
    std::string File(int messages) {
        std::string file;
        if (direction_ == Direction::Outfile) file += "#HEAD\r\n:BMAUS\r\n:V8.00\r\n:D199605121830\r\n";
        for (int i = 0; i < messages; ++i) file += Message(i, BodySize());
        // Messages cut exactly at the window edges.
        for (std::size_t size : {8191u, 8192u, 8193u, 16384u, 16385u, 24574u}) file += Message(900, size, true);
        file += direction_ == Direction::Outfile ? "#LOG\r\n:Kettwerk war hier\r\n"
                                                 : "#CMD\r\n:GAgruppe\r\n";
        // Size 0 without exact makes Message return after the header, so the file always contains
        // at least one message with no body.
        file += Message(999, 0);
        return file + "#\r\n";
    }

private:
    std::mt19937 random_;
    Direction direction_;

    // Gives 0 to n-1; n must be positive because it is used as a modulus.
    int Below(int n) { return static_cast<int>(random_() % static_cast<unsigned>(n)); }
    bool Chance(int percent) { return Below(100) < percent; }

    // The length is 1 to maxLength, so a value is never empty. The characters include '#', ':',
    // blank and four bytes above 0x7F, so lines contain characters that could be mistaken for
    // markers.
    std::string Value(int maxLength) {
        static const std::string kChars =
            "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 .-_<>@#:\x84\x94\x81\xE1";
        int length = 1 + Below(maxLength);
        std::string v;
        for (int i = 0; i < length; ++i) v += kChars[static_cast<std::size_t>(Below(static_cast<int>(kChars.size())))];
        return v;
    }

    // Each of the five buckets is equally likely, giving 0, 3–102, 100–3099, 3000–11999 or
    // 8000–37999 body bytes. The last two buckets often produce bodies longer than one 8192-byte
    // window.
    std::size_t BodySize() {
        switch (Below(5)) {
            case 0: return 0;                                            // no body line
            case 1: return static_cast<std::size_t>(3 + Below(100));
            case 2: return static_cast<std::size_t>(100 + Below(3000));
            case 3: return static_cast<std::size_t>(3000 + Below(9000));
            default: return static_cast<std::size_t>(8000 + Below(30000));
        }
    }

    std::string Line(const std::string& key, int maxLength) { return key + Value(maxLength) + "\r\n"; }

    // Lines are appended in one fixed sequence, so whichever optional lines chance leaves out, the
    // remaining header keeps the required order.
    std::string Header(int n) {
        std::string h = "#A" + std::to_string(n) + "@XY\r\n";
        if (Chance(30)) h += Line("*", 10);
        bool dash = Chance(30);
        if (dash) h += "-A" + std::to_string(Below(9999)) + "@QQ\r\n";
        if (Chance(70)) h += "I<" + Value(60) + "@host.example>\r\n";
        if (Chance(40)) h += "R<" + Value(60) + "@host.example>\r\n";
        if (Chance(40)) h += Line("D", 5);
        // Only W lines may draw the 254-character maximum, and then only 30% of the time; every
        // other key is limited to 120.
        for (const char* key : {"O", "V", "A", "N", "W", "B", "E"})
            if (Chance(50)) h += Line(key, *key == 'W' && Chance(30) ? 254 : 120);  // up to 255 characters
        for (int g = Below(4); g > 0; --g) h += Line("G", 60);
        if (Chance(30)) h += Line("Y", 40);
        for (int k = Below(3); k > 0; --k) {
            h += Line("K", 100);
            if (Chance(50)) h += Line(">", 100);  // taken along by the K line
        }
        for (int m = Below(3); m > 0; --m) h += Line("M", 200);
        // Zero to two extra lines with a random lowercase key a–z close the header.
        for (int x = Below(3); x > 0; --x) h += Line(std::string(1, static_cast<char>('a' + Below(26))), 200);
        return h;
    }

    // Produces one of three first-line forms referring to a random message id. Half of these name
    // a group, either quoted with a blank or unquoted.
    std::string ChainLine() {
        std::string id = "A" + std::to_string(Below(99999)) + "@XY";
        std::string group = Chance(50) ? "" : " in der Gruppe " + std::string(Chance(50) ? "\"Mit Blank\"" : "MAUS.TALK");
        switch (Below(3)) {
            case 0: return ":Kommentar zu " + id + group + "\r\n";
            case 1: return ":\"Kommentar zu " + id + group + "\"\r\n";
            default: return ":-" + id + group + "\r\n";
        }
    }

    // One message; with exact set, padded to exactly `size` bytes.
    std::string Message(int n, std::size_t size, bool exact = false) {
        std::string m = Header(n);
        if (size == 0 && !exact) return m;
        if (direction_ == Direction::Outfile && Chance(30)) m += Line(">", 80);  // quote before the body
        if (Chance(30)) m += ChainLine();
        m += ":erste Zeile\r\n";
        // With exact set, the target is the whole message length. Otherwise `size` is counted on
        // top of the header and the lines already added.
        std::size_t target = exact ? size : m.size() + size;
        while (m.size() < target) {
            std::size_t left = target - m.size();
            // One line in twenty is 1000–2999 bytes long; the rest are 0–119.
            std::size_t length = Chance(5) ? 1000 + static_cast<std::size_t>(Below(2000))
                                           : static_cast<std::size_t>(Below(120));
            // If the remaining space cannot hold this line (":" plus CRLF is 3 bytes) plus 4 more,
            // the line is shrunk to fill the gap exactly. Example: left 50, length 60 gives 67 >
            // 50, so length becomes 47 and the line ":"+47+CRLF is 50 bytes. With left below 3, a
            // 3-byte ":\r\n" overshoots by up to 2.
            if (left < length + 3 + 4) length = left >= 3 ? left - 3 : 0;
            std::string body = ":" + std::string(length, 'x');
            // Positions from 1 on (the leading ':' is kept) are replaced at steps of 1–40 by
            // printable bytes 32–121.
            for (std::size_t i = 1; i < body.size(); i += 1 + static_cast<std::size_t>(Below(40)))
                body[i] = static_cast<char>(' ' + Below(90));  // also "#", ":" and ">" inside lines
            m += body.substr(0, length + 1) + "\r\n";
            if (m.size() > target) break;
        }
        // An overshoot from the 3-byte line is removed one byte at a time just before the final
        // CRLF; a shortfall is filled with 'y' at the same spot.
        if (exact) {
            // Pad or trim the last body line so the message has exactly `size` bytes.
            while (m.size() > size) m.erase(m.size() - 3, 1);
            while (m.size() < size) m.insert(m.size() - 2, "y");
        }
        return m;
    }
};

// name becomes the test suffix, direction picks the file layout, and start seeds the generator.
struct PassCase {
    const char* name;
    Direction direction;
    unsigned start;
};

class PassThroughTest : public ExchangeTest, public ::testing::WithParamInterface<PassCase> {};

TEST_P(PassThroughTest, GeneratedFileComesOutByteForByte) {
    MessageFileGenerator generator(GetParam().start, GetParam().direction);
    std::string file = generator.File(120);
    // The size floor ensures that the file spans many 8192-byte windows.
    ASSERT_GT(file.size(), 200000u);
    std::string written = CopyRun(file, GetParam().direction);
    // Lengths are asserted equal first, so std::mismatch below can walk `written` alongside `file`
    // without running past its end.
    ASSERT_EQ(written.size(), file.size());
    EXPECT_TRUE(written == file) << "first difference at "
                                 << std::mismatch(file.begin(), file.end(), written.begin()).first - file.begin();
    EXPECT_FALSE(run.unknownInformation);
}

// Two seeds per direction.
INSTANTIATE_TEST_SUITE_P(Files, PassThroughTest,
                         ::testing::Values(PassCase{"Infile1", Direction::Infile, 1},
                                           PassCase{"Infile2", Direction::Infile, 2},
                                           PassCase{"Outfile1", Direction::Outfile, 3},
                                           PassCase{"Outfile2", Direction::Outfile, 4}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kw
