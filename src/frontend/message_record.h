// The message record: one parsed block with its header values and lists,
// and the rebuilding of the header in its fixed order.
#pragma once

#include <cstdint>
#include <string_view>

#include "helpers/helpers.h"
#include "helpers/text.h"
#include "platform/platform.h"

namespace kw {

// The comment-chain line ("Kommentar zu ...") at the top of the body.
struct ChainRecord {
    bool present = false;
    bool quotedGroup = false;
    std::int32_t consumed = 0;
    std::uint8_t form = 0;  // 1 plain, 2 quoted, 3 short
    Str255 group;
};

struct MessageRecord {
    Str255 id;
    Str255 kv;
    Str255 mid;
    Str255 rid;
    Str255 eValue, bValue, vValue, aValue, wValue, oValue, nValue, yValue;
    Text<10> starValue;
    Text<5> dValue;
    Str255 origId, origKv, origMid, origRid;
    TextList kLines, mLines, otherLines, groups;
    ChainRecord chain;
    bool midInMausNet = false;
    bool ridInMausNet = false;
    bool continuation = false;
    Str255 notice;
    // Window position before which the quote lines in front of the body
    // never begin: the end of a ">" line that a K line took along, so that
    // line is not written a second time as part of the body.
    std::int32_t quoteFloor = 0;
};

extern MessageRecord message;
extern Str255 previousMid;
extern Str255 previousGroup;
extern std::int32_t partCounter;

constexpr int kHeaderBufferSize = 4653;
// HeaderBuffer: taken once before a conversion.
void AllocateHeaderBuffer();

// Empties the record (strings, lists, chain record, flags).
void ClearMessage(MessageRecord& record);
// Fills the record from the block in the window (uses exchange.bodyStart,
// exchange.blockLength and exchange.specialBlock).
void ParseMessage();
// Writes the converted block to the output file: the header rebuilt in
// HeaderBuffer (written in pieces only when it would not fit), then the
// body straight from the window. An empty block writes nothing.
void WriteMessage(platform::File& out);
void UpperCaseId(bool afterAtOnly, Str255& id);
bool SameId(std::string_view a, std::string_view b);
// Takes the group part ("in der Gruppe ...") of a chain line.
void ParseChainGroup(std::string_view line, ChainRecord& chain);
// The message has at least one "G" line.
inline bool HasGroup(const MessageRecord& record) { return record.groups != nullptr; }
// The first group, or "" when the message has none.
inline std::string_view FirstGroup(const MessageRecord& record) { return TextOf(record.groups.get()); }

}  // namespace kw
