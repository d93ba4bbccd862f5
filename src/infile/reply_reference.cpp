// Reply references of incoming messages and the IDs of blocks that act on
// an existing message.
#include "infile/reply_reference.h"

#include "control/run_state.h"
#include "control/work_file.h"
#include "helpers/helpers.h"
#include "iddb/id_store.h"
#include "idforms/maus_ids.h"

namespace kw {

namespace {

// A chain line may name the answered message by its Internet ID in angle
// brackets ("Kommentar zu <...>"). The brackets are not part of the ID:
// the lookup wants the bare ID, and the "R" line gets exactly one pair.
void DropAngleBrackets(MessageRecord& record) {
    if (!record.chain.present) return;
    std::string_view kv = record.kv;
    if (kv.size() >= 2 && kv.front() == '<' && kv.back() == '>') {
        record.kv = Str255(kv.substr(1, kv.size() - 2));
    }
}

// The Maus-ID of the newest pair with this Internet ID, without its "#";
// empty when the store does not know the ID.
Str255 PairedMausId(std::string_view internetId) {
    Str255 key = FindMausKey(internetId);
    if (key.empty()) return Str255();
    return Str255(key.view().substr(1));
}

void ResolveAsMaus9(MessageRecord& record) {
    DropAngleBrackets(record);
    if (IsMausId(record.kv)) {
        if (options.externalMausIds && record.rid.empty()) {
            record.rid = Concat("<", record.kv, ">");
            InternetIdToMausId(record.kv);
        }
        return;
    }
    if (!Contains(record.kv, "@")) return;
    record.rid = Concat("<", record.kv, ">");
    record.kv = PairedMausId(record.kv);
    if (record.kv.empty() && !HasGroup(record) && record.aValue.empty()) {
        record.kv = kUnknownChainId;
        record.notice = kUnknownChainNotice;
    }
}

}  // namespace

void ResolveReplyReference(MessageRecord& record) {
    if (options.maus9) {
        ResolveAsMaus9(record);
    } else {
        record.rid = FindInternetId(record.kv);
    }
}

void TranslateBlockId(MessageRecord& record) {
    if (!options.maus9) return;
    if (!IsMausId(record.id)) {
        Str255 paired = PairedMausId(record.id);
        if (!paired.empty()) record.id = paired;
    }
    if (options.externalMausIds) {
        Str255 paired = PairedMausId(record.id);
        if (!paired.empty()) {
            record.id = paired;
        } else if (IsMausId(record.id)) {
            InternetIdToMausId(record.id);
        }
    }
}

void TranslateMessageId() {
    TranslateBlockId(message);
    WriteMessage(workFiles.fresh);
}

}  // namespace kw
