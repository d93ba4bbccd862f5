#include "iddb/id_file.h"

#include <memory>
#include <string>

#include "control/abort.h"
#include "control/run_state.h"
#include "helpers/helpers.h"
#include "iddb/id_store.h"
#include "helpers/line_file.h"
#include "iddb/memory_pressure.h"
#include "idforms/maus_ids.h"
#include "platform/platform.h"

namespace kw {

std::uint16_t IdsFlags = 0;

namespace {

constexpr std::string_view kInvalidIds = "Ung\x81ltige KETTWERK.IDS";
constexpr std::string_view kForeignIds =
    "Unzul\x84ssige KETTWERK.IDS-Datei. IDSPFLEG.EXE aufrufen!";
constexpr char kOldHashMark = '\x15';

// A 16-bit value as four characters "@" + nibble, most significant first.
Text<4> NibbleText(std::uint32_t value) {
    Text<4> t;
    for (int shift = 12; shift >= 0; shift -= 4)
        t.Append(static_cast<char>(0x40 + ((value >> shift) & 0xF)));
    return t;
}

// The value of the four characters at text[from..from+3]; only the low
// four bits of each count. Characters missing from a short line count 0.
std::int32_t NibbleValue(std::string_view text, std::size_t from) {
    std::int32_t value = 0;
    for (std::size_t i = from; i < from + 4; ++i) {
        int nibble = i < text.size() ? (static_cast<unsigned char>(text[i]) & 0xF) : 0;
        value = value * 16 + nibble;
    }
    return value;
}

// A percentage right-aligned in three columns.
Text<3> PercentText(std::int64_t percent) {
    if (percent < 0) percent = 0;
    if (percent > 100) percent = 100;
    Str255 digits = DecimalText(percent);
    Text<3> t;
    for (std::size_t i = digits.size(); i < 3; ++i) t.Append(' ');
    t.Append(digits.view());
    return t;
}

// The progress reference: the seconds value of the clock. Reading the
// clock costs more than a record, so it is read for every 32nd record
// only (the first included); the percentage still moves on once a second.
struct Progress {
    static constexpr unsigned kRecordsPerLook = 32;
    int second = platform::Now().second;
    unsigned records = 0;
    // True when the clock's seconds value moved on since the last refresh.
    bool Due() {
        if (records++ % kRecordsPerLook != 0) return false;
        int now = platform::Now().second;
        if (now == second) return false;
        second = now;
        return true;
    }
    static void Show(std::int64_t percent) {
        platform::ConsoleWrite(Concat<4>("\r", PercentText(percent)));
        platform::ConsoleFlush();
    }
};

void SetInternetIdFromLine(IdPair& pair, std::string_view line) {
    if (IsMausNetDomainId(line)) {
        pair.SetInternetId(line.substr(0, line.find('.')));
        pair.Derived = true;
    } else {
        pair.SetInternetId(line);
    }
}

}  // namespace

bool LoadIds(std::string_view fileName) {
    if (!FileExists(fileName)) return true;

    Progress progress;
    std::int64_t total = FileSizeOf(fileName);
    std::int64_t done = 0;
    platform::ConsoleWrite(Concat("  0% der ", fileName, " geladen"));
    platform::ConsoleFlush();

    auto reader = std::make_unique<linefile::LineReader>(fileName);
    Str255 line;
    reader->ReadLine(line);
    IdsFlags = 0;

    bool current = line.view() == "V1.67";
    if (current || line.view() == "V1.62") {
        if (current) {
            reader->ReadLine(line);
            IdsFlags = static_cast<std::uint16_t>(NibbleValue(line, 0));
        }
        // A pair's chain heads are random places in the store's tables:
        // they are fetched when the pair is read and the pair is linked in
        // a few pairs later, when they have arrived.
        constexpr std::size_t kAhead = 8;
        std::array<std::unique_ptr<IdPair>, kAhead> waiting;
        std::size_t next = 0;
        while (!reader->AtEnd()) {
            if (progress.Due()) Progress::Show(total > 0 ? done * 100 / total : 0);
            auto pair = std::make_unique<IdPair>();
            std::string_view text = reader->ReadLineView(255);
            done += static_cast<std::int64_t>(text.size()) + 2;
            SetInternetIdFromLine(*pair, text);
            text = reader->ReadLineView(11);
            done += static_cast<std::int64_t>(text.size()) + 2;
            pair->MausKey = text;
            if (text.empty() || text[0] != '#') Abort(18, kInvalidIds);
            std::string_view hashLine = reader->ReadLineView(255);
            done += static_cast<std::int64_t>(hashLine.size()) + 2;
            if (hashLine.empty() || (hashLine[0] != ']' && hashLine[0] != kOldHashMark))
                Abort(18, kInvalidIds);
            pair->InternetHash = NibbleValue(hashLine, 1);
            pair->MausHash = NibbleValue(hashLine, 6);
            __builtin_prefetch(&idStore.InternetBuckets[BucketOf(pair->InternetHash)], 1);
            __builtin_prefetch(&idStore.MausBuckets[BucketOf(pair->MausHash)], 1);
            if (waiting[next]) Insert(waiting[next].release());
            waiting[next] = std::move(pair);
            next = (next + 1) % kAhead;
        }
        for (std::size_t i = 0; i < kAhead; ++i, next = (next + 1) % kAhead)
            if (waiting[next]) Insert(waiting[next].release());
    } else {
        // Headerless two-line records; the line read is the first ID line.
        while (!reader->AtEnd()) {
            auto pair = std::make_unique<IdPair>();
            if (!line.empty() && line[0] == kOldHashMark) Abort(7, kForeignIds);
            SetInternetIdFromLine(*pair, line);
            reader->ReadLine(pair->MausKey);
            if (!pair->MausKey.empty() && pair->MausKey[0] == kOldHashMark) Abort(7, kForeignIds);
            Insert(pair.release());
            if (!reader->AtEnd()) reader->ReadLine(line);
        }
    }
    reader->Close();
    platform::ConsoleLine(Concat("\r", fileName, " geladen.          "));
    return true;
}

void SaveIds(std::string_view fileName, bool quiet) {
    ApplyPairLimitArgument();
    Progress progress;
    if (!quiet) {
        platform::ConsoleWrite(Concat("  0% der ", fileName, " gespeichert"));
        platform::ConsoleFlush();
    }

    std::int32_t count = idStore.Count;
    std::int32_t first = 1;
    if (MaxPairs > 0 && MaxPairs <= count) first = count - MaxPairs + 1;

    linefile::ReplaceFile(fileName, ".BAK", options.keepBackups, [&](linefile::LineWriter& out) {
        out.WriteLine("V1.67");
        out.WriteLine(NibbleText(IdsFlags));
        IdPair* pair = idStore.Oldest;
        for (std::int32_t i = 1; i < first && pair != nullptr; ++i) pair = pair->Next;
        // "]" + NibbleText(InternetHash) + ":" + NibbleText(MausHash).
        char hashLine[10] = {']', 0, 0, 0, 0, ':', 0, 0, 0, 0};
        auto putNibbles = [&hashLine](int at, std::int32_t value) {
            for (int k = 0; k < 4; ++k)
                hashLine[at + k] = static_cast<char>(0x40 + ((value >> (12 - 4 * k)) & 0xF));
        };
        for (std::int32_t i = first; i <= count && pair != nullptr; ++i) {
            if (!pair->Dropped) {
                if (pair->Derived)
                    out.WriteLine(FullInternetId(*pair));
                else
                    out.WriteLine(pair->InternetIdText());
                out.WriteLine(pair->MausKey);
                putNibbles(1, pair->InternetHash);
                putNibbles(6, pair->MausHash);
                out.WriteLine(std::string_view(hashLine, sizeof hashLine));
            }
            // One pair written (divisor 0) counts as all of them.
            if (!quiet && progress.Due())
                Progress::Show(count == first ? 100
                                              : std::int64_t(i - first) * 100 / (count - first));
            pair = pair->Next;
        }
    });

    if (!quiet) platform::ConsoleLine(Concat("\r", fileName, " gespeichert.         "));
}

}  // namespace kw
