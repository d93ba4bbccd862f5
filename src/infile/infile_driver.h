// The Infile conversion: every block of the Infile from the backup into
// the new file, and the finishing step.
#pragma once

#include "frontend/message_record.h"

namespace kw {

void ConvertInfile();

// The steps for one incoming message (neither a command block nor a block
// that acts on an existing message), before it is written.
void ConvertInfileMessage(MessageRecord& record);

}  // namespace kw
