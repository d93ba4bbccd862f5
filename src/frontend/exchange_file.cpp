#include "frontend/exchange_file.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "control/abort.h"
#include "control/run_state.h"
#include "helpers/helpers.h"

namespace kw {

ExchangeState exchange;

namespace {

constexpr int kLookBehind = 3;                        // positions -3 ... -1
constexpr int kWindowBytes = kWindowSize + kLookBehind + 1;  // and position 8192

std::unique_ptr<char[]> windowBuffer;

constexpr char kCr = '\r';
constexpr char kLf = '\n';

// The bytes of the window that are data: positions 0 ... DataEnd() - 1.
std::int32_t DataEnd() {
    return std::clamp<std::int32_t>(exchange.windowFill, 0, kWindowSize);
}

// Bytes of the file at and after the given offset, as far as the file
// size taken at the start of the run says.
std::int64_t BytesLeftFrom(std::int64_t offset) {
    return std::max<std::int64_t>(0, exchange.fileSize - offset);
}

// Fills positions `at` onward with the bytes from file offset
// windowOffset + at, up to the window's end and the file's end.
void FillWindowFrom(platform::File& in, std::int32_t at) {
    std::int64_t offset = exchange.windowOffset + at;
    std::int64_t want = std::min<std::int64_t>(kWindowSize - at, BytesLeftFrom(offset));
    exchange.windowFill = at;
    if (want <= 0) return;
    platform::Seek(in, offset);
    std::size_t got = platform::Read(in, Window() + at, static_cast<std::size_t>(want));
    exchange.windowFill = at + static_cast<std::int32_t>(got);
}

// The first position from `from` on (before `end`) where a "#" opens a
// line; `end` when there is none. "#" is rare inside lines, so this looks
// for it directly instead of walking the lines.
std::int32_t FindBlockStart(const char* w, std::int32_t from, std::int32_t end) {
    while (from < end) {
        const void* hit = std::memchr(w + from, '#', static_cast<std::size_t>(end - from));
        if (hit == nullptr) break;
        std::int32_t p = static_cast<std::int32_t>(static_cast<const char*>(hit) - w);
        if (w[p - 2] == kCr && w[p - 1] == kLf) return p;
        from = p + 1;
    }
    return end;
}

// Finds the extent of the block at window position 0 and its body start.
// Line starts are looked for only among the bytes that are data.
void ScanBlock(bool special) {
    const char* w = Window();
    std::int32_t end = DataEnd();
    exchange.bodyStart = 0;
    exchange.blockLength = 0;
    if (special) {
        // Line starts from position 2 on; no body is looked for.
        exchange.blockLength = FindBlockStart(w, 2, end);
        return;
    }
    // Line starts from position 3 on: an LF at 2 or later with a CR before
    // it. Once the body is found, only the next block start matters.
    std::int32_t from = 2;
    while (from < end) {
        const void* hit = std::memchr(w + from, kLf, static_cast<std::size_t>(end - from));
        if (hit == nullptr) break;
        std::int32_t lf = static_cast<std::int32_t>(static_cast<const char*>(hit) - w);
        std::int32_t p = lf + 1;
        if (p >= end) break;
        from = p;
        if (w[lf - 1] != kCr) continue;
        if (w[p] == '#') {
            exchange.blockLength = p;
            return;
        }
        if (w[p] == ':') {
            exchange.bodyStart = p;
            exchange.blockLength = FindBlockStart(w, p + 1, end);
            return;
        }
    }
    // No further block starts inside the data: the block fills the window
    // or runs to the end of the file.
    exchange.blockLength = end;
}

// The table of block kinds of an Outfile, decided by the first line.
bool IsSpecialOutfileBlock() {
    Str255 first = ExtractLine(0);
    UpperCaseDe(first);
    std::string_view line = first.view();
    if (!StartsWith(line, "#")) {
        if (!options.lenientBlocks) {
            platform::ConsoleFlush();
            throw RunStop{21, 0};
        }
    }
    if (Contains(line, "@")) return false;
    if (line.size() == 4) return line[1] == 'I' || line[1] == 'J';
    if (line == "#HEAD" || (line.size() > 4 && StartsWith(line, "#OUT"))) return true;
    run.unknownInformation = true;
    return true;
}

// The first line of the window is "#" alone: the end marker, so the file
// holds no further block.
bool WindowStartsWithEndMarker() {
    const char* w = Window();
    std::int32_t end = DataEnd();
    return end == 0 || (w[0] == '#' && (end == 1 || w[1] == kCr));
}

}  // namespace

void AllocateFileWindow() {
    if (!windowBuffer) windowBuffer = std::make_unique<char[]>(kWindowBytes);
    std::memset(windowBuffer.get(), 0, kWindowBytes);
    exchange.windowFill = 0;
    exchange.windowOffset = 0;
}

void ReleaseFileWindow() {
    windowBuffer.reset();
    exchange.windowFill = 0;
    exchange.windowOffset = 0;
}

char* Window() {
    if (!windowBuffer) AllocateFileWindow();
    return windowBuffer.get() + kLookBehind;
}

void StartExchange(int minute, int second) {
    exchange.blockStart = 0;
    exchange.blockLength = 0;
    exchange.bodyStart = 0;
    exchange.atEnd = false;
    exchange.specialBlock = false;
    exchange.progressMinute = minute;
    exchange.progressSecond = second;
    exchange.windowOffset = 0;
    exchange.windowFill = 0;
}

std::int32_t ReadWindowAt(platform::File& in, std::int64_t offset) {
    exchange.windowOffset = offset;
    FillWindowFrom(in, 0);
    return exchange.windowFill;
}

void ReadBlock(platform::File& in) {
    char* w = Window();
    std::int32_t taken = exchange.blockLength;
    // The window still holds the block taken last and what follows it:
    // slide the rest to the front and read only what was consumed.
    // Otherwise (first block, or the window was moved elsewhere) read anew.
    if (taken > 0 && taken <= exchange.windowFill &&
        exchange.windowOffset + taken == exchange.blockStart) {
        std::int32_t kept = exchange.windowFill - taken;
        std::memmove(w, w + taken, static_cast<std::size_t>(kept));
        exchange.windowOffset = exchange.blockStart;
        FillWindowFrom(in, kept);
    } else {
        ReadWindowAt(in, exchange.blockStart);
    }
    w[-3] = w[-2] = w[-1] = 0;

    if (run.direction == Direction::Undecided) AbortUndecided(1);

    if (WindowStartsWithEndMarker()) {
        // Nothing before the end marker (or no byte left): an empty block.
        exchange.bodyStart = 0;
        exchange.blockLength = 0;
        exchange.specialBlock = run.direction == Direction::Outfile;
        exchange.atEnd = true;
        ShowProgress();
        return;
    }

    exchange.specialBlock = run.direction == Direction::Outfile && IsSpecialOutfileBlock();
    ScanBlock(exchange.specialBlock);
    exchange.blockStart += exchange.blockLength;
    SetAtEndByEndTest();
    ShowProgress();
}

void SetAtEndByEndTest() {
    const char* w = Window();
    std::int32_t length = exchange.blockLength;
    std::int32_t end = DataEnd();
    bool fewLeft = BytesLeftFrom(exchange.blockStart) <= 3;
    bool markerFollows = length < kWindowSize && length + 3 <= end && w[length] == '#' &&
                         w[length + 1] == kCr && w[length + 2] == kLf;
    // The window ends short of its size only at the end of the file; a
    // block that reaches that end is the last one.
    bool dataExhausted = end < kWindowSize && length >= end;
    exchange.atEnd = fewLeft || markerFollows || dataExhausted;
}

std::string_view LineAt(int position, bool& reachesWindowEnd) {
    reachesWindowEnd = false;
    std::int32_t end = DataEnd();
    if (position < 0 || position >= end) return {};
    const char* start = Window() + position;
    std::size_t room = std::min<std::size_t>(static_cast<std::size_t>(end - position), Str255::width);
    const void* cr = std::memchr(start, kCr, room);
    std::size_t length = cr == nullptr ? room : static_cast<std::size_t>(static_cast<const char*>(cr) - start);
    reachesWindowEnd = position + static_cast<std::int64_t>(length) >= kWindowSize;
    return std::string_view(start, length);
}

std::string_view LineAt(int position) {
    bool ignored = false;
    return LineAt(position, ignored);
}

Str255 ExtractLine(int position) { return Str255(LineAt(position)); }

Str255 ExtractLineInWindow(int position, bool& reachesWindowEnd) {
    return Str255(LineAt(position, reachesWindowEnd));
}

bool IsLineStart(int position) {
    if (position < 0 || position > kWindowSize) return false;
    const char* w = Window();
    return w[position - 2] == kCr && w[position - 1] == kLf;
}

std::int32_t NextBlockStartInWindow(std::int32_t from, std::int32_t limit) {
    limit = std::min(limit, DataEnd());
    if (limit <= 0) return 0;
    return FindBlockStart(Window(), std::max<std::int32_t>(from, 0), limit);
}

std::int32_t NextLineStart(std::int32_t position, std::int32_t limit) {
    limit = std::min(limit, DataEnd());
    const char* w = Window();
    std::int32_t from = std::max<std::int32_t>(position + 1, 1);
    while (from < limit) {
        const void* hit = std::memchr(w + from, kLf, static_cast<std::size_t>(limit - from));
        if (hit == nullptr) break;
        std::int32_t lf = static_cast<std::int32_t>(static_cast<const char*>(hit) - w);
        if (lf - 1 >= position && w[lf - 1] == kCr) return lf + 1;
        from = lf + 1;
    }
    return std::max<std::int32_t>(limit, position);
}

void WriteWindowPiece(platform::File& out, std::int32_t from, std::int32_t to) {
    to = std::min(to, DataEnd());
    if (from < 0 || from >= to) return;
    const char* w = Window();
    platform::Write(out, w + from, static_cast<std::size_t>(to - from));
    bool endsData = to == exchange.windowFill &&
                    (to < kWindowSize || exchange.windowOffset + to >= exchange.fileSize);
    if (!endsData) return;
    if (w[to - 1] == kCr)
        platform::Write(out, "\n");
    else if (w[to - 2] != kCr || w[to - 1] != kLf)
        platform::Write(out, "\r\n");
}

void ReadNextWindowPiece(platform::File& in) {
    char* w = Window();
    w[-2] = w[kWindowSize - 2];
    w[-1] = w[kWindowSize - 1];
    std::int32_t got = ReadWindowAt(in, exchange.blockStart);
    exchange.blockLength = NextBlockStartInWindow(0, got);
    exchange.blockStart += exchange.blockLength;
}

void CopyMessageRest(platform::File& in, platform::File& out) {
    while (exchange.blockLength == kWindowSize) {
        ReadNextWindowPiece(in);
        WriteWindowPiece(out, 0, exchange.blockLength);
    }
}

void WriteEndMarker(platform::File& out) { platform::Write(out, "#\r\n"); }

void ShowProgress() {
    platform::DateTime now = platform::Now();
    if (now.second == exchange.progressSecond) return;
    exchange.progressMinute = now.minute;
    exchange.progressSecond = now.second;
    std::int64_t percent = 100;
    if (exchange.fileSize > 0)
        percent = std::clamp<std::int64_t>(exchange.blockStart * 100 / exchange.fileSize, 0, 100);
    Str255 text = "\r";
    Str255 number = DecimalText(percent);
    for (std::size_t i = number.size(); i < 3; ++i) text += ' ';
    text += number;
    platform::ConsoleWrite(text);
    platform::ConsoleFlush();
}

}  // namespace kw
