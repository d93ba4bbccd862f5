// The Infile conversion driver.
#include "infile/infile_driver.h"

#include "control/run_state.h"
#include "control/work_file.h"
#include "frontend/exchange_file.h"
#include "helpers/helpers.h"
#include "iddb/eln_list.h"
#include "idforms/maus_ids.h"
#include "idforms/reference_cleaning.h"
#include "infile/command_block.h"
#include "infile/reply_reference.h"
#include "outfile/deletion_commands.h"
#include "platform/platform.h"
#include "sidelists/group_names.h"

namespace kw {

namespace {

// The suffix that the Outfile gives the Internet IDs of the later parts of
// a long message (" (2 [KETTWERK])"), as it ends a reference in brackets.
constexpr std::string_view kPartSuffixEnd = " [KETTWERK])>";

// A reference to a later part of a message refers to the message itself.
void CutPartSuffix(Str255& rid) {
    if (!EndsWith(rid, kPartSuffixEnd)) return;
    std::size_t open = rid.view().rfind('(');
    if (open == std::string_view::npos) return;
    // The blank in front of "(" goes as well.
    rid.Truncate(open == 0 ? 0 : open - 1);
    rid.Append('>');
}

void RenameGroups(MessageRecord& record) {
    for (TextNode* node = record.groups.get(); node != nullptr; node = node->next.get()) {
        node->text = GroupNameForward(node->text, false);
    }
    if (!record.chain.group.empty()) {
        record.chain.group = GroupNameForward(record.chain.group, false);
    }
}

bool IsCommandBlock(const MessageRecord& record) { return record.id == std::string_view("CMD"); }

bool ActsOnExistingMessage(const MessageRecord& record) {
    return record.aValue.empty() && !HasGroup(record) && !record.bValue.empty();
}

}  // namespace

void ConvertInfileMessage(MessageRecord& record) {
    if (options.infileCleanup && !HasGroup(record) && !record.aValue.empty()) {
        record.dValue.Clear();
    }
    if (!record.kv.empty()) ResolveReplyReference(record);
    CutPartSuffix(record.rid);
    if (options.convertGroups && !GroupNameTable.empty()) RenameGroups(record);
    if (options.filterRe) StripReplyPrefixes(record.wValue);
    if (options.maus9 && options.externalMausIds) {
        AddEln(record.id.view().substr(0, 80), record.eValue.view().substr(0, 20));
    }
    InternetIdToMausId(record.id);
    if (!record.kv.empty()) InternetIdToMausId(record.kv);
}

void ConvertInfile() {
    platform::DateTime now = platform::Now();
    StartExchange(now.minute, now.second);
    platform::ConsoleWrite("  0% des Infiles bearbeitet");
    platform::ConsoleFlush();

    // The pending deletion commands of the last Outfile run stand at the
    // very start of the new Infile.
    if (options.deletePms) CopyDeletionCommands(workFiles.fresh);

    exchange.blockLength = 0;
    exchange.atEnd = false;
    while (!exchange.atEnd) {
        ReadBlock(workFiles.backup);
        ParseMessage();
        if (IsCommandBlock(message)) {
            ConvertCommandBlock(workFiles.fresh);
        } else if (ActsOnExistingMessage(message)) {
            TranslateMessageId();
        } else {
            ConvertInfileMessage(message);
            WriteMessage(workFiles.fresh);
        }
        CopyMessageRest(workFiles.backup, workFiles.fresh);
        SetAtEndByEndTest();
    }
    WriteEndMarker(workFiles.fresh);
    FinishWorkFile();

    platform::ConsoleWrite("\rInfile bearbeitet.");
    platform::ConsoleLine("           ");
    platform::ConsoleLine(Concat("freier Speicher: ", DecimalText(platform::LargestFreeBlock()), " (",
                                 DecimalText(platform::TotalFreeMemory()), ")"));
}

}  // namespace kw
