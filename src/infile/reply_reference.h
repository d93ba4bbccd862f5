// The reply reference of an incoming message: with MAUS 9 emulation the
// Internet ID it answers becomes a MAUS comment chain through the stored
// ID pairs; without it the message gets the Internet reference of the
// Maus-ID it chains to. Blocks that act on an existing message (a B value,
// neither an A value nor a group) have their own ID translated.
#pragma once

#include <string_view>

#include "frontend/message_record.h"

namespace kw {

// Placeholder chain of a private message whose answered message is unknown.
constexpr std::string_view kUnknownChainId = "nicht@gefunden [Kettwerk]";
constexpr std::string_view kUnknownChainNotice =
    "Original-ID nicht gefunden; bitte Wildwestverkettung benutzen!";

// Sets kv, rid and possibly the notice of a message whose kv is not empty.
void ResolveReplyReference(MessageRecord& record);

// The translation of the block ID alone (no writing).
void TranslateBlockId(MessageRecord& record);
// Translates the block ID of the current message and writes the message to
// the new work file.
void TranslateMessageId();

}  // namespace kw
