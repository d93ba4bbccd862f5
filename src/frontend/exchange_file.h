// The exchange files (Infile and Outfile): the one reading window of
// 8,192 bytes, block access, line extraction, the copying of messages
// longer than the window, the end marker and the progress display.
#pragma once

#include <cstdint>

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
};

extern ExchangeState exchange;

// FileWindow: 8,196 bytes; Window()[p] is position p, valid for -3 ... 8192.
void AllocateFileWindow();
void ReleaseFileWindow();
char* Window();

// Resets blockStart, blockLength and atEnd for a new run and sets the
// progress clock to the given minute and second.
void StartExchange(int minute, int second);

void ReadBlock(platform::File& in);
Str255 ExtractLine(int position);
Str255 ExtractLineInWindow(int position, bool& reachesWindowEnd);
void CopyMessageRest(platform::File& in, platform::File& out);
void WriteEndMarker(platform::File& out);
// The end test of ReadBlock for the block that now ends the window.
void SetAtEndByEndTest();
void ShowProgress();
// True when position p is a line start (CR LF in front of it).
bool IsLineStart(int position);

}  // namespace kw
