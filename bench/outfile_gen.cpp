// Writes a large Outfile and a matching ID file for timing the Outfile
// conversion:
//   outfile_gen FOLDER [MESSAGES] [PAIRS]
// FOLDER/OUTFILE.TXT: a HEAD block, MESSAGES messages (default 20,000) with
// bodies of 1 to 20 KB (one in twenty longer than 8,192 bytes), a third of
// them answering earlier messages by Internet ID, private mails among them,
// and a LOG block at the end.
// FOLDER/KETTWERK.IDS: PAIRS pairs (default 100,000) of earlier messages,
// written by the program's own ID file writer.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "control/run_state.h"
#include "iddb/id_file.h"
#include "iddb/id_store.h"

namespace {

// A small deterministic generator, so every run times the same file.
struct Random {
    std::uint64_t state = 0x4b657474776b31ull;
    std::uint32_t Next() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<std::uint32_t>(state >> 33);
    }
    std::uint32_t Below(std::uint32_t n) { return Next() % n; }
};

const char* const kWords[] = {
    "Hallo",  "zusammen", "heute",   "Termin",  "Gruppe", "Nachricht", "Antwort", "Frage",
    "Fahrrad", "Programm", "Zeiger", "Funktion", "Treffen", "Abend",   "morgen", "vielleicht",
    "gerne",  "leider",   "Dank",    "Gr\x81\xE1" "e", "sch\x94n", "\x84hnlich", "\x9A" "bersicht", "Box",
};

std::string Line(Random& rnd, std::size_t width) {
    std::string line = ":";
    while (line.size() < width) {
        line += kWords[rnd.Below(sizeof kWords / sizeof kWords[0])];
        line += ' ';
    }
    line.resize(width);
    return line + "\r\n";
}

std::string Body(Random& rnd, std::size_t bytes) {
    std::string body;
    while (body.size() < bytes) body += Line(rnd, 20 + rnd.Below(58));
    return body;
}

// prefix + n + suffix (appended piece by piece).
std::string Numbered(const char* prefix, int n, const char* suffix) {
    std::string text(prefix);
    text += std::to_string(n);
    text += suffix;
    return text;
}

std::string OldInternetId(int n) { return Numbered("", n, ".alt@gate.example.de"); }
std::string NewInternetId(int n) { return Numbered("19960512.", n, "@ka.gate.example.de"); }

void WriteFileOrDie(const std::string& name, const std::string& bytes) {
    std::FILE* f = std::fopen(name.c_str(), "wb");
    if (f == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) {
        std::perror(name.c_str());
        std::exit(1);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: outfile_gen FOLDER [MESSAGES] [PAIRS]\n");
        return 2;
    }
    const std::string folder = argv[1];
    const int messages = argc > 2 ? std::atoi(argv[2]) : 20000;
    const int pairs = argc > 3 ? std::atoi(argv[3]) : 100000;
    Random rnd;

    // The ID file: pairs of earlier runs.
    kw::ResetRunState();
    kw::options.keepBackups = false;
    kw::Reset();
    for (int n = 1; n <= pairs; ++n) kw::AddPair(Numbered("A", n, "@KB"), OldInternetId(n));
    kw::SaveIds(folder + "/KETTWERK.IDS", true);

    std::string out;
    out.reserve(static_cast<std::size_t>(messages) * 5300 + 4096);
    out += "#HEAD\r\n:BMAUS\r\n:V7.94a\r\n:D199605121830\r\n";
    const char* const groups[] = {"MAUS.PLAUDEREI", "MAUS.PROG", "MAUS.RAD", "MAUS.BOERSE"};
    for (int n = 1; n <= messages; ++n) {
        // One in twenty bodies is longer than the reading window.
        std::size_t bodyBytes = n % 20 == 0 ? 8300 + rnd.Below(12000) : 1024 + rnd.Below(7000);
        bool privateMail = n % 25 == 0;
        if (privateMail) {
            out += Numbered("#P", n, "@KA\r\nWPrivat\r\nBP1996");
            out += n % 2 ? "0101\r\n" : "0510\r\n";
        } else {
            out += Numbered("#A", n, "@KA\r\nI");
            out += NewInternetId(n);
            out += "\r\n";
            if (n % 3 == 0) {
                // An answer: to a message of an earlier run or of this file.
                int to = 1 + static_cast<int>(rnd.Below(static_cast<std::uint32_t>(n > 1 ? n - 1 : 1)));
                bool earlierRun = rnd.Below(2) == 0 || to % 25 == 0;
                out += "R";
                out += earlierRun ? OldInternetId(1 + static_cast<int>(rnd.Below(static_cast<std::uint32_t>(pairs))))
                                  : NewInternetId(to);
                out += Numbered("\r\nWRe: Thema ", to, "\r\n");
            } else {
                out += Numbered("WThema ", n, "\r\n");
            }
            out += Numbered("AAutor ", n % 97, " @ KA\r\nG");
            out += groups[n % 4];
            out += "\r\n";
        }
        out += Body(rnd, bodyBytes);
    }
    out += "#LOG\r\n:Export vom 12.05.1996 18:30\r\n:\"G+MAUS.PROG\"\r\n:#A1@KA\r\n:Ende\r\n#\r\n";
    WriteFileOrDie(folder + "/OUTFILE.TXT", out);
    std::printf("%s/OUTFILE.TXT: %zu bytes, %d messages; %s/KETTWERK.IDS: %d pairs\n", folder.c_str(),
                out.size(), messages, folder.c_str(), pairs);
    return 0;
}
