// The work report appended to the Outfile's LOG block.
#pragma once

#include "helpers/text.h"

namespace kw {

// The time line for a run that started at startMinute:startSecond and
// ended at endMinute:endSecond (hours are not counted).
Str255 ElapsedTimeLine(int startMinute, int startSecond, int endMinute, int endSecond);

// Writes the report lines with WriteWorkLine.
void WriteWorkReport();

}  // namespace kw
