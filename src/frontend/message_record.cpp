/*
 * Parses one block of the exchange file from the file window into the global message record and
 * writes it back with its header rebuilt in a fixed order. ParseMessage clears the record, sorts
 * each header line by its first character into a single value or a list, keeps the parsed id, kv,
 * mid and rid as originals, and decides whether partCounter starts again at 1. WriteMessage, run
 * after ParseMessage for the same block, records previousMid and previousGroup for the next
 * block's parse. It copies some keyword blocks whole; otherwise it assembles the header in the
 * shared header buffer and writes the body straight from the window, with the quote lines directly
 * before it and a rebuilt chain line. The header lists are released as soon as the header is
 * written.
 */
#include "frontend/message_record.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "control/abort.h"
#include "control/run_state.h"
#include "frontend/chain_line.h"
#include "frontend/exchange_file.h"
#include "idforms/maus_ids.h"
#include "sidelists/group_names.h"

namespace kw {

// The record shared by ParseMessage, WriteMessage and the rest of the layer; it holds one block at
// a time and is emptied at the start of every parse.
MessageRecord message;
// The mid of the block written last, with any part suffix cut off; the next block's parse compares
// against it to decide whether partCounter restarts.
Str255 previousMid;
// The first group of the block written last, as it stood in the block; the next parse compares it
// with its own first group named back, when parts are counted per group.
Str255 previousGroup;
// Counts the parts of one message; ParseMessage sets it back to 1 when a new message begins and
// otherwise leaves it as it is.
std::int32_t partCounter = 1;

namespace {

// Taken by AllocateHeaderBuffer and kept for the whole run; every HeaderAssembly writes into this
// one buffer.
std::unique_ptr<char[]> headerBuffer;

// The end of a part suffix such as " (2 [KETTWERK])"; a mid ending in it loses the suffix before
// it is kept as previousMid.
constexpr std::string_view kPartSuffixEnd = " [KETTWERK])";

// Appends a text at the end of a list, keeping the list's last node at
// hand so a long header does not walk the list for every line.
struct ListTail {
    // Points at the null link where the next node goes: the head when the list is empty, otherwise
    // the last node's next link.
    TextList* slot;
    // Walks to the end once, so appending to a list that already has nodes keeps them.
    explicit ListTail(TextList& list) : slot(&list) {
        while (*slot) slot = &(*slot)->next;
    }
    // The new node fills the empty link, and the slot moves on to that node's own next link.
    void Append(std::string_view text) {
        *slot = CreateTextNode(text);
        slot = &(*slot)->next;
    }
};

// Assembles the rebuilt header in HeaderBuffer. A header that would not
// fit is written out in pieces, so the buffer is never overrun and no line
// is lost; an ordinary header leaves in one write.
struct HeaderAssembly {
    platform::File& out;
    char* buffer;
    // Bytes held in the buffer and not yet written.
    std::size_t used = 0;

    explicit HeaderAssembly(platform::File& file) : out(file), buffer(headerBuffer.get()) {}

    // Writes what is held and starts the buffer again from the front.
    void Flush() {
        if (used > 0) platform::Write(out, buffer, used);
        used = 0;
    }
    // Flushing first keeps the bytes in file order; a piece larger than the whole buffer then goes
    // out in a write of its own.
    void Bytes(const char* data, std::size_t n) {
        if (used + n > kHeaderBufferSize) Flush();
        if (n > kHeaderBufferSize) {
            platform::Write(out, data, n);
            return;
        }
        std::memcpy(buffer + used, data, n);
        used += n;
    }
    // One line: its text, cut at 255 characters, and CR LF, kept together.
    void Line(std::string_view text) {
        // A 300-character text keeps its first 255 characters, so a line with its CR LF needs at
        // most 257 bytes and always fits an empty buffer.
        if (text.size() > 255) text = text.substr(0, 255);
        if (used + text.size() + 2 > kHeaderBufferSize) Flush();
        std::memcpy(buffer + used, text.data(), text.size());
        used += text.size();
        buffer[used++] = '\r';
        buffer[used++] = '\n';
    }
    void KeyLine(std::string_view key, std::string_view value) {
        // key + value, cut at 255 characters, and CR LF.
        if (value.size() > 255 - key.size()) value = value.substr(0, 255 - key.size());
        // When the line does not fit, it moves whole into a fresh buffer rather than being split
        // over two writes.
        if (used + key.size() + value.size() + 2 > kHeaderBufferSize) Flush();
        std::memcpy(buffer + used, key.data(), key.size());
        used += key.size();
        std::memcpy(buffer + used, value.data(), value.size());
        used += value.size();
        buffer[used++] = '\r';
        buffer[used++] = '\n';
    }
    // An empty value writes no line, so an optional key appears only when the block had a value
    // for it.
    void KeyLineIfAny(std::string_view key, std::string_view value) {
        if (!value.empty()) KeyLine(key, value);
    }
    // One line per node, in list order; with the empty key the node text, which still starts with
    // its own key character, is written as it stands.
    void ListLines(std::string_view key, const TextList& list) {
        for (const TextNode* node = list.get(); node != nullptr; node = node->next.get())
            KeyLine(key, TextOf(node));
    }
};

// The start of the line that ends (with CR LF) right before line start p;
// never earlier than floor.
std::int32_t PreviousLineStart(std::int32_t p, std::int32_t floor) {
    // For "#A", CR LF, "Ww", CR LF, ">q", CR LF, ":b", with p = 12 (the ':') and floor 4, k starts
    // at 9, steps past 'q' and '>', and finds '\n' at 7 after '\r' at 6, so the result is 8. From
    // p = 8, k starts at 5, the loop stops at floor, and the result is 4. Starting at p - 3 steps
    // over the CR LF that ends the line being looked for.
    const char* w = Window();
    for (std::int32_t k = p - 3; k > floor; --k)
        if (w[k] == '\n' && w[k - 1] == '\r') return k + 1;
    return floor;
}

// Writes the header lines in the fixed order, whatever their order in the block, then releases the
// four lists, which are null afterwards.
void WriteHeaderLines(HeaderAssembly& header, MessageRecord& record) {
    header.KeyLine("#", record.id);
    header.KeyLineIfAny("*", record.starValue);
    // With a chain line the reference goes out in the rebuilt chain line in the body, not as a '-'
    // line.
    if (!record.chain.present) header.KeyLineIfAny("-", record.kv);
    header.KeyLineIfAny("I", record.mid);
    header.KeyLineIfAny("R", record.rid);
    // Info lines are written only in Outfile runs with info headers on, and only for a message
    // with a group or an A value; they show the parsed originals next to the current values.
    if (run.direction == Direction::Outfile && options.infoHeaders) {
        // The old reference is shown when the chain line's reference was changed after parsing,
        // for example A9@XY parsed and A8@XY now.
        if (record.chain.present && record.kv.view() != record.origKv.view())
            header.KeyLineIfAny("XWildwest ", record.origKv);
        if (HasGroup(record) || !record.aValue.empty()) {
            header.KeyLine("XMausID ", record.origId);
            header.KeyLineIfAny("XneuKV ", record.kv);
            header.KeyLineIfAny("XMausKV ", record.origKv);
            if (record.chain.present) header.Line("XWildwest");
            header.KeyLineIfAny("XMID ", record.origMid);
            header.KeyLineIfAny("XRID ", record.origRid);
        }
    }
    header.KeyLineIfAny("D", record.dValue);
    header.KeyLineIfAny("O", record.oValue);
    header.KeyLineIfAny("V", record.vValue);
    header.KeyLineIfAny("A", record.aValue);
    header.KeyLineIfAny("N", record.nValue);
    header.KeyLineIfAny("W", record.wValue);
    header.KeyLineIfAny("B", record.bValue);
    header.KeyLineIfAny("E", record.eValue);
    header.ListLines("G", record.groups);
    header.KeyLineIfAny("Y", record.yValue);
    header.ListLines("K", record.kLines);
    header.ListLines("M", record.mLines);
    // Other lines still hold their own first character, so no key is put in front of them.
    header.ListLines("", record.otherLines);
    ReleaseChain(record.kLines);
    ReleaseChain(record.mLines);
    ReleaseChain(record.otherLines);
    ReleaseChain(record.groups);
}

}  // namespace

// Allocates only on the first call; later calls keep the same buffer and whatever it holds.
void AllocateHeaderBuffer() {
    if (!headerBuffer) headerBuffer = std::make_unique<char[]>(kHeaderBufferSize);
}

void ClearMessage(MessageRecord& record) {
    ReleaseChain(record.kLines);
    ReleaseChain(record.mLines);
    ReleaseChain(record.otherLines);
    ReleaseChain(record.groups);
    // Every text emptied in place: a fresh record would clear some 6 KB
    // of text bytes for every block.
    for (Str255* text : {&record.id, &record.kv, &record.mid, &record.rid, &record.eValue,
                         &record.bValue, &record.vValue, &record.aValue, &record.wValue,
                         &record.oValue, &record.nValue, &record.yValue, &record.origId,
                         &record.origKv, &record.origMid, &record.origRid, &record.notice,
                         &record.chain.group})
        text->Clear();
    // These two are shorter text types and are not in the Str255 loop.
    record.starValue.Clear();
    record.dValue.Clear();
    record.chain.present = false;
    record.chain.quotedGroup = false;
    record.chain.consumed = 0;
    record.chain.form = 0;
    record.midInMausNet = false;
    record.ridInMausNet = false;
    record.continuation = false;
    record.quoteFloor = 0;
}

void ParseMessage() {
    MessageRecord& record = message;
    ClearMessage(record);
    std::int32_t blockLength = exchange.blockLength;
    if (blockLength <= 0) return;  // an empty block: nothing before the end marker
    // A bodyStart at or past the end of the block counts as no body, so the whole block is header.
    std::int32_t bodyStart = exchange.bodyStart < blockLength ? exchange.bodyStart : 0;
    std::int32_t headerEnd = bodyStart == 0 ? blockLength : bodyStart;

    // The chain line is looked for only when there is a body; it can fill the chain record and kv
    // before the header lines are read.
    if (bodyStart != 0) RecognizeChainLine(record, bodyStart, blockLength);
    // Position 1 skips the '#' of the first line; a special block keeps only this id.
    record.id = LineAt(1);

    if (!exchange.specialBlock) {
        const char* w = Window();
        ListTail groups(record.groups), kLines(record.kLines), mLines(record.mLines),
            otherLines(record.otherLines);
        // The scan starts at the second line, since the first one is the id line.
        std::int32_t p = NextLineStart(0, headerEnd);
        while (p < headerEnd) {
            std::int32_t next = NextLineStart(p, headerEnd);
            char key = w[p];
            switch (key) {
                // For each single-value key a later line replaces the value of an earlier one.
                case '*': record.starValue = LineAt(p + 1); break;
                case '-':
                    record.kv = LineAt(p + 1);
                    // A '-' line wins over a chain line in the body: the reference then goes out
                    // as a '-' line, and the chain line in the body stays as it was.
                    record.chain.present = false;
                    break;
                case 'I': record.mid = LineAt(p + 1); break;
                case 'R': record.rid = LineAt(p + 1); break;
                case 'E': record.eValue = LineAt(p + 1); break;
                case 'B': record.bValue = LineAt(p + 1); break;
                case 'V': record.vValue = LineAt(p + 1); break;
                case 'A': record.aValue = LineAt(p + 1); break;
                case 'W': record.wValue = LineAt(p + 1); break;
                case 'O': record.oValue = LineAt(p + 1); break;
                case 'N': record.nValue = LineAt(p + 1); break;
                case 'Y': record.yValue = LineAt(p + 1); break;
                case 'D': record.dValue = LineAt(p + 1); break;
                case 'G': groups.Append(LineAt(p + 1)); break;
                case 'M': mLines.Append(LineAt(p + 1)); break;
                case 'K': {
                    Str255 value = LineAt(p + 1);
                    // A ">" line right after a K line belongs to it.
                    if (next < headerEnd && w[next] == '>') {
                        value += "\r\n";
                        value += LineAt(next);
                        next = NextLineStart(next, headerEnd);
                        // Marks the end of the line taken along, so WriteMessage does not take it
                        // again among the quote lines before the body.
                        record.quoteFloor = next;
                    }
                    kLines.Append(value);
                    break;
                }
                // Quote lines not taken by a K line are left to WriteMessage, which keeps only
                // those directly before the body.
                case '>': break;
                default:
                    // Lower-case keys are kept quietly; any other key without a field, including
                    // the CR of an empty line, raises the unknown flag. The whole line, key
                    // included, is kept.
                    if (key < 'a' || key > 'z') run.unknownInformation = true;
                    otherLines.Append(LineAt(p));
                    break;
            }
            p = next;
        }
    }

    record.midInMausNet = IsMausNetDomainId(record.mid);
    record.ridInMausNet = IsMausNetDomainId(record.rid);

    // SameId decides, so a case difference counts only under the upper-case options.
    if (!SameId(record.mid, previousMid)) partCounter = 1;
    // Per group, a block without a group always starts a new count, and the first group is named
    // back and compared with SameTextDe.
    if (options.partsPerGroup) {
        if (!HasGroup(record) || !SameTextDe(GroupNameBack(FirstGroup(record)), previousGroup))
            partCounter = 1;
    }

    // The originals keep the parsed values; later steps may change id, kv, mid and rid, and the
    // info lines show both.
    record.origId = record.id;
    record.origKv = record.kv;
    record.origMid = record.mid;
    record.origRid = record.rid;
}

void WriteMessage(platform::File& out) {
    MessageRecord& record = message;
    std::int32_t blockLength = exchange.blockLength;
    if (blockLength <= 0) return;  // an empty block writes nothing
    const char* w = Window();

    // Set before the direction test, so even a block copied whole becomes the one the next parse
    // compares against.
    previousMid = record.mid;
    if (EndsWith(previousMid, kPartSuffixEnd)) {
        std::size_t paren = previousMid.view().rfind('(');
        // For "<a@b> (2 [KETTWERK])" the last '(' is at 6 and the text is cut to 5 characters,
        // dropping the space as well: "<a@b>". A suffix at the very start leaves an empty text.
        if (paren != std::string_view::npos) previousMid.Truncate(paren == 0 ? 0 : paren - 1);
    }
    // Read before WriteHeaderLines releases the group list, after which FirstGroup would give an
    // empty text.
    previousGroup = FirstGroup(record);

    if (run.direction == Direction::Undecided)
        Abort(22, "Nicht bekannt, ob Infile oder Outfile; Teil 2");
    // In an Infile run a CMD block, and in an Outfile run a LOG block, is copied unchanged, header
    // included; the same ids in the other direction are rebuilt.
    if ((run.direction == Direction::Infile && record.id.view() == "CMD") ||
        (run.direction == Direction::Outfile && record.id.view() == "LOG")) {
        WriteWindowPiece(out, 0, blockLength);
        return;
    }

    AllocateHeaderBuffer();
    HeaderAssembly header(out);
    // A continuation part gets no header when joinLongMessages is on, only its body.
    bool writeHeader = !(options.joinLongMessages && record.continuation);
    if (writeHeader) WriteHeaderLines(header, record);

    std::int32_t bodyStart = exchange.bodyStart < blockLength ? exchange.bodyStart : 0;
    if (bodyStart != 0) {
        char quote;
        // Infile runs take ':' lines before the body; Outfile runs take '>' lines, or ':' lines
        // for a continuation without header. Quote lines with the other character are neither part
        // of the body nor kept by ParseMessage, so they are dropped.
        if (run.direction == Direction::Infile)
            quote = ':';
        else if (run.direction == Direction::Outfile)
            quote = writeHeader ? '>' : ':';
        else
            Abort(22, "Nicht bekannt, ob Infile oder Outfile; Teil 3");

        // Quote lines right before the first body line belong to the body.
        std::int32_t floor = std::max(NextLineStart(0, bodyStart), record.quoteFloor);
        // floor keeps the scan off the id line and off a '>' line already written with its K line.
        std::int32_t body = bodyStart;
        // Steps back one line at a time while the line before starts with the quote character;
        // body ends at the first of those lines.
        while (body > floor) {
            std::int32_t previous = PreviousLineStart(body, floor);
            if (w[previous] != quote) break;
            body = previous;
        }

        // The notice goes out only when the block has a body, as its first line, between the
        // markers in the string.
        if (!record.notice.empty())
            header.Line(Concat(":>>>Kettwerk: ", record.notice, "<<<").view());
        if (record.chain.present) {
            // The quote lines in front of the chain line, then the rebuilt line.
            header.Bytes(w + body, static_cast<std::size_t>(bodyStart - body));
            // consumed grows by the quote bytes, so adding it to body moves past both the quote
            // lines and the original chain line.
            record.chain.consumed += bodyStart - body;
            header.KeyLine(":", ChainLineText(record));
            body += record.chain.consumed;
        }
        // All header bytes leave before the body, which is written straight from the window, so
        // file order is kept.
        header.Flush();
        WriteWindowPiece(out, body, blockLength);
    } else {
        header.Flush();
    }
}

// A Maus-ID is left as it is. With afterAtOnly the part from '@' on is upper-cased, or the whole
// id when it has no '@'.
void UpperCaseId(bool afterAtOnly, Str255& id) {
    if (IsMausId(id)) return;
    std::size_t from = 0;
    if (afterAtOnly) {
        std::size_t at = id.view().find('@');
        if (at != std::string_view::npos) from = at;
    }
    for (std::size_t i = from; i < id.size(); ++i) id[i] = UpperCaseDeChar(id[i]);
}

bool SameId(std::string_view a, std::string_view b) {
    // Ids compare without regard to case only when maus9 and upperCaseIds are both set, using the
    // same afterAtOnly rule as UpperCaseId; otherwise byte for byte.
    if (options.maus9 && options.upperCaseIds) {
        Str255 first = a;
        Str255 second = b;
        UpperCaseId(options.upperCaseAfterAt, first);
        UpperCaseId(options.upperCaseAfterAt, second);
        return first.view() == second.view();
    }
    return a == b;
}

}  // namespace kw
