// The comment-chain line at the top of a message body: its recognition
// when a block is parsed and its rebuilt text when the block is written.
#pragma once

#include <cstdint>

#include "frontend/message_record.h"
#include "helpers/text.h"

namespace kw {

// Examines the first body line (at window position bodyStart of a block of
// blockLength bytes) and, when it is an accepted chain line, fills the
// record's chain and kv.
void RecognizeChainLine(MessageRecord& record, std::int32_t bodyStart, std::int32_t blockLength);
// The rebuilt chain line without its ":" and line end, from kv and the
// chain record.
Str255 ChainLineText(const MessageRecord& record);

}  // namespace kw
