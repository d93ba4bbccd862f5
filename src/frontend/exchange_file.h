// The exchange files (Infile and Outfile): the one reading window of
// 8,192 bytes, block access, line extraction, the copying of messages
// longer than the window, the end marker and the progress display.
#pragma once

#include <cstdint>
#include <string_view>

#include "helpers/text.h"
#include "platform/platform.h"

namespace kw {

constexpr int kWindowSize = 8192;

struct ExchangeState {
    std::int64_t blockStart = 0;   // file offset of window position 0
    std::int64_t fileSize = 0;     // size of the file being converted
    std::int32_t blockLength = 0;  // length of the block in the window
    std::int32_t bodyStart = 0;    // window position of the first body line, 0 = none
    bool atEnd = false;
    bool specialBlock = false;
    int progressMinute = 0;
    int progressSecond = 0;
    // What the window holds: window position 0 stands for file offset
    // windowOffset, and positions 0 ... windowFill - 1 are bytes of the
    // file; everything after them is left over and never data. Every
    // read into the window goes through ReadWindowAt (or the operations
    // below), which keep these two up to date.
    std::int64_t windowOffset = 0;
    std::int32_t windowFill = 0;
};

extern ExchangeState exchange;

// FileWindow: 8,196 bytes; Window()[p] is position p, valid for -3 ... 8192.
void AllocateFileWindow();
void ReleaseFileWindow();
char* Window();

// Resets blockStart, blockLength and atEnd for a new run and sets the
// progress clock to the given minute and second.
void StartExchange(int minute, int second);

// Slides the window to the next block and sets blockLength, bodyStart,
// atEnd and specialBlock. A block never reaches past the bytes the file
// supplies. When the window begins with the end marker (or holds nothing),
// the block is empty: blockLength 0, atEnd set, and in an Outfile run it
// counts as special, so it is copied as nothing.
void ReadBlock(platform::File& in);
// The line from a window position up to its CR, at most 255 characters,
// never past the bytes of the file in the window.
Str255 ExtractLine(int position);
// The same line as ExtractLine, as a view into the window (valid until the
// window moves), with the flag of ExtractLineInWindow.
std::string_view LineAt(int position);
std::string_view LineAt(int position, bool& reachesWindowEnd);
// As ExtractLine; the flag tells that position + characters taken is 8192
// or more, that is, the line may go on in the next window.
Str255 ExtractLineInWindow(int position, bool& reachesWindowEnd);
// The next piece of a block that runs beyond the window: the last two
// bytes become the look-behind, the window is read from blockStart, and
// blockLength is the piece up to the next block start (8,192 when the
// block goes on still); blockStart moves past it.
void ReadNextWindowPiece(platform::File& in);
void CopyMessageRest(platform::File& in, platform::File& out);
void WriteEndMarker(platform::File& out);
// The end test of ReadBlock for the block that now ends the window.
void SetAtEndByEndTest();
void ShowProgress();
// True when position p is a line start (CR LF in front of it).
bool IsLineStart(int position);

// The first line start after window position p (the position after the
// next CR LF), or limit when no CR LF ends a line before limit. limit is
// cut to the window's fill.
std::int32_t NextLineStart(std::int32_t position, std::int32_t limit);

// Writes window positions from ... to - 1 unchanged. When that piece ends
// the file's data without a line end, CR LF (or the LF after a final CR)
// follows it, so the end marker written after the last block stands on a
// line of its own.
void WriteWindowPiece(platform::File& out, std::int32_t from, std::int32_t to);

// Reads up to 8,192 bytes of the file from the given offset into window
// positions 0 onward (never past exchange.fileSize), records the window's
// offset and fill, and returns the number of bytes read.
std::int32_t ReadWindowAt(platform::File& in, std::int64_t offset);
// The first position p in from ... limit - 1 (limit cut to the window's
// fill) that is a line start, look-behind included, and holds "#"; the
// cut limit when there is none.
std::int32_t NextBlockStartInWindow(std::int32_t from, std::int32_t limit);

}  // namespace kw
