// The Outfile conversion: every block of the Outfile from the backup into
// the new file, the work report and the finishing step.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/platform.h"

namespace kw {

struct OutfileCounters {
    int startMinute = 0;
    int startSecond = 0;
    std::int32_t chainsCreated = 0;
    std::int32_t chainsNotCreated = 0;
};
extern OutfileCounters outfileCounters;

void ConvertOutfile();
void WriteWorkLine(std::string_view text);

}  // namespace kw
