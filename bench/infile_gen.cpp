// Writes a large Infile and a matching ID file for timing the Infile
// conversion: infile_gen FOLDER [MEGABYTES [MESSAGES [PAIRS]]].
// FOLDER/KETTWERK.IDS gets PAIRS pairs (current layout, with their hashes),
// FOLDER/INFILE.TXT about MEGABYTES MB in MESSAGES messages; every third
// message replies to an Internet ID of the ID file, one in 200 to an
// unknown one, and a command block stands every 5,000 messages.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "helpers/helpers.h"

namespace {

// A fixed seed, so every run writes the same files; Next returns bits 11 to 42 of the shifted
// state.
struct Random {
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    std::uint32_t Next() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return static_cast<std::uint32_t>(state >> 11);
    }
    // n must be positive, because it is the divisor of the modulo.
    int Below(int n) { return static_cast<int>(Next() % static_cast<std::uint32_t>(n)); }
};

// Joins texts by appending (GCC 12 warns falsely about "literal" + string).
template <typename... Parts>
std::string Join(const Parts&... parts) {
    // Each part is appended in order through a string_view, so every part must convert to one.
    std::string out;
    (out.append(std::string_view(parts)), ...);
    return out;
}

// Writes the low 16 bits as four characters, most significant nibble first, each as 0x40 plus the
// nibble. For example, 0x12AF gives "ABJO".
std::string NibbleText(std::uint32_t value) {
    std::string out(4, '@');
    for (int i = 0; i < 4; ++i) out[3 - i] = static_cast<char>(0x40 + ((value >> (4 * i)) & 0xF));
    return out;
}

std::string InternetIdOf(int pair) {
    return Join(std::to_string(pair), ".", std::to_string(pair * 7919 % 100003), "@news.example.org");
}

// For example, pair 5 gives "A100005@XY"; the IDs repeat after 900,000 pairs.
std::string MausIdOf(int pair) { return Join("A", std::to_string(100000 + pair % 900000), "@XY"); }

bool WriteFile(const std::string& name, const std::string& bytes) {
    std::FILE* f = std::fopen(name.c_str(), "wb");
    if (f == nullptr) return false;
    // fclose still runs after a short write, and the result is true only if both the write and the
    // close succeeded.
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

void Line(std::string& out, const std::string& text) {
    out += text;
    out += "\r\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: infile_gen FOLDER [MEGABYTES [MESSAGES [PAIRS]]]\n");
        return 2;
    }
    std::string folder = argv[1];
    long megabytes = argc > 2 ? std::atol(argv[2]) : 100;
    int messages = argc > 3 ? std::atoi(argv[3]) : 20000;
    int pairs = argc > 4 ? std::atoi(argv[4]) : 100000;
    // atoi and atol give 0 for text that is not a number, so that is rejected too.
    if (megabytes <= 0 || messages <= 0 || pairs <= 0) return 2;

    std::string ids;
    // Each pair takes about 60 bytes across its three lines.
    ids.reserve(static_cast<std::size_t>(pairs) * 60);
    Line(ids, "V1.67");
    Line(ids, "@@@@");
    for (int p = 0; p < pairs; ++p) {
        std::string internetId = InternetIdOf(p);
        std::string mausKey = Join("#", MausIdOf(p));
        // Only the text before '@' is hashed; with no '@', find returns npos and the whole ID is
        // hashed. The Maus hash covers the key with its '#'.
        std::uint32_t internetHash = kw::Crc32Text(internetId.substr(0, internetId.find('@'))) & 0xFFFF;
        std::uint32_t mausHash = kw::Crc32Text(mausKey) & 0xFFFF;
        Line(ids, internetId);
        Line(ids, mausKey);
        Line(ids, Join("]", NibbleText(internetHash), ":", NibbleText(mausHash)));
    }
    if (!WriteFile(folder + "/KETTWERK.IDS", ids)) return 1;

    // For example, 100 MB in 20,000 messages gives 5,000 bytes per message.
    const long target = megabytes * 1000 * 1000;
    const long perMessage = target / messages;
    const std::string filler =
        "Lorem ipsum dolor sit amet, consectetur adipisici elit, sed eiusmod tempor incidunt ut labore";
    Random random;
    std::string infile;
    infile.reserve(static_cast<std::size_t>(target) + 1024 * 1024);
    for (int m = 0; m < messages; ++m) {
        // The command block comes before messages 2500, 7500 and so on.
        if (m % 5000 == 2500) {
            Line(infile, "#CMD");
            Line(infile, ":G+de.comp.misc");
            Line(infile, ":GBde.talk=1");
            Line(infile, Join(":IInfo ", std::to_string(m)));
        }
        long start = static_cast<long>(infile.size());
        Line(infile, Join("#", std::to_string(m), ".msg@gate.example.org"));
        Line(infile, Join("Gde.test.gruppe", std::to_string(m % 40)));
        Line(infile, Join("WRe: Thema ", std::to_string(m / 3)));
        Line(infile, Join("VAbsender ", std::to_string(m % 977), " <user@gate.example.org>"));
        Line(infile, "O19990101120000");
        // One message in three names an answered ID. Among those, the ones where m % 200 is 0 (0,
        // 600, 1200, and so on) name an ID that is in no pair.
        if (m % 3 == 0) {
            std::string answered = m % 200 == 0 ? Join("lost.", std::to_string(m), "@nowhere.example.org")
                                                : InternetIdOf(random.Below(pairs));
            Line(infile, Join("-", answered));
        }
        // Message sizes spread around the mean, some longer than the window.
        long size = perMessage / 4 + random.Below(static_cast<int>(perMessage * 3 / 2 + 1));
        while (static_cast<long>(infile.size()) - start < size) {
            // Each filler line takes the first 20 to size minus 1 characters of the text.
            int cut = 20 + random.Below(static_cast<int>(filler.size()) - 20);
            Line(infile, Join(":", std::string_view(filler).substr(0, static_cast<std::size_t>(cut))));
        }
    }
    // A lone "#" closes the file after the last message.
    Line(infile, "#");
    if (!WriteFile(folder + "/INFILE.TXT", infile)) return 1;
    std::printf("%s/INFILE.TXT: %zu bytes, %d messages; %s/KETTWERK.IDS: %d pairs\n", folder.c_str(),
                infile.size(), messages, folder.c_str(), pairs);
    return 0;
}
