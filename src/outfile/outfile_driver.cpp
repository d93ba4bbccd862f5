/*
 * Rewrites the Outfile block by block from the backup work file into the fresh one, then ends it
 * with the optional work report, the end line "#" and FinishWorkFile. ConvertOutfile loops
 * ReadBlock and ParseMessage over the shared exchange window. It routes each block by its ID and
 * the specialBlock flag to the log conversion, the group renaming, a plain copy or the message
 * conversion. Blocks that fill the window are completed by copying or skipping their rest, after
 * which SetAtEndByEndTest decides whether the loop ends.
 */
#include "outfile/outfile_driver.h"

#include <cstring>
#include <string>

#include "control/run_state.h"
#include "control/work_file.h"
#include "frontend/exchange_file.h"
#include "frontend/message_record.h"
#include "helpers/helpers.h"
#include "iddb/id_store.h"
#include "outfile/deletion_commands.h"
#include "outfile/log_block.h"
#include "outfile/outfile_blocks.h"
#include "outfile/outfile_message.h"
#include "outfile/work_report.h"
#include "platform/platform.h"
#include "sidelists/deletion_specs.h"
#include "sidelists/group_names.h"

namespace kw {

OutfileCounters outfileCounters;

namespace {

// The start of the line after the one at p, or limit when that line has no
// line end before limit.
int LineAfter(int p, int limit) {
    if (p >= limit) return limit;
    const void* cr = std::memchr(Window() + p, '\r', static_cast<std::size_t>(limit - p));
    if (cr == nullptr) return limit;
    // Steps over both CR and LF: with ":BMAUS" plus CR LF at offset 0, the next line starts at 8.
    // A result past limit also ends the callers' loops.
    return static_cast<int>(static_cast<const char*>(cr) - Window()) + 2;
}

// Completes a block of 8,192 bytes or more that has been written from the
// window, and sets atEnd for the block that now ends the window.
void CopyBlockRest() {
    // A shorter block lies whole in the window and has already been written, so there is nothing
    // left to copy.
    if (exchange.blockLength != kWindowSize) return;
    CopyMessageRest(workFiles.backup, workFiles.fresh);
    SetAtEndByEndTest();
}

// Passes over the rest of a block of 8,192 bytes or more without writing it.
void SkipBlockRest() {
    // Refills the window until a piece shorter than it shows the block's end; none of these bytes
    // reach the fresh file.
    if (exchange.blockLength != kWindowSize) return;
    while (exchange.blockLength == kWindowSize) ReadNextWindowPiece(workFiles.backup);
    SetAtEndByEndTest();
}

void WriteWindowBlock() {
    WriteWindowPiece(workFiles.fresh, 0, exchange.blockLength);
}

}  // namespace

void ReadHeadLines() {
    int limit = exchange.blockLength;
    for (int p = 0; p < limit; p = LineAfter(p, limit)) {
        Str255 line = ExtractLine(p);
        std::string_view text = line.view();
        // The letters are case-sensitive, so ":bMAUS" and ":Bmaus" change nothing.
        if (text.size() < 2 || text[0] != ':') continue;
        std::string_view value = text.substr(2);
        switch (text[1]) {
            case 'B':
                if (value.substr(0, 4) == "MAUS") {
                    run.boxProgram = BoxProgram::Maus;
                } else if (value.substr(0, 5) == "QUARK") {
                    run.boxProgram = BoxProgram::Quark;
                }
                break;
            case 'D':
                // ":D199605121830" gives date "19960512" and time "1830"; with only eight digits
                // the time is empty.
                run.runDate = value.substr(0, 8);
                run.runTime = value.size() > 8 ? value.substr(8, 4) : std::string_view();
                break;
            case 'V':
                run.boxVersion = value.substr(0, 5);
                break;
            case 'T':
                run.secondVersion = value.substr(0, 5);
                break;
            default:
                break;
        }
    }
}

void CopySpecialBlock() {
    // The head lines were read before this call, so filtering the block loses none of the run
    // data.
    if (message.id.view() == "HEAD" && options.filterHead) {
        SkipBlockRest();
        return;
    }
    WriteWindowBlock();
    CopyBlockRest();
}

void RenameGroupsFromBlock() {
    Str255 oldName;
    Str255 newName;
    bool changed = false;
    int limit = exchange.blockLength;
    for (int p = 0; p < limit; p = LineAfter(p, limit)) {
        Str255 line = ExtractLine(p);
        std::string_view text = line.view();
        // An :O line drops any earlier :N, so an :N that comes before its :O renames nothing.
        if (StartsWith(text, ":O")) {
            oldName = text.substr(2);
            newName.Clear();
        } else if (StartsWith(text, ":N")) {
            newName = text.substr(2);
            if (!oldName.empty() && !newName.empty()) {
                if (RenameMausGroup(oldName, newName)) changed = true;
                oldName.Clear();
                newName.Clear();
            }
        }
    }
    WriteWindowBlock();
    CopyBlockRest();
    // The group file is rewritten only when some rename reported a change.
    if (changed) SaveGroupNames(options.groupFileName);
}

void WriteWorkLine(std::string_view text) {
    // 253 characters plus CR and LF keep the line within 255 bytes.
    std::string line(text.substr(0, 253));
    line += "\r\n";
    platform::Write(workFiles.fresh, line);
}

void ConvertOutfile() {
    idStore.NewPairs = 0;
    outfileCounters = OutfileCounters{};
    previousMid.Clear();
    previousGroup.Clear();
    partCounter = 1;
    platform::DateTime now = platform::Now();
    outfileCounters.startMinute = now.minute;
    outfileCounters.startSecond = now.second;
    StartExchange(now.minute, now.second);

    platform::ConsoleWrite("  0% des Outfiles bearbeitet");
    platform::ConsoleFlush();

    if (options.deletePms) CreateDeletionCommandFile();

    Str255 lastId;
    do {
        ReadBlock(workFiles.backup);
        ParseMessage();
        lastId = message.id;
        // Read before the dispatch, so the run data is set even when the HEAD block is then
        // filtered out.
        if (message.id.view() == "HEAD") ReadHeadLines();
        if (message.id.view() == "LOG") {
            ConvertLogBlock();
        } else if (message.id.view() == "REN") {
            if (options.convertGroups) {
                RenameGroupsFromBlock();
            } else {
                CopySpecialBlock();
            }
        } else if (exchange.specialBlock) {
            CopySpecialBlock();
        } else {
            ConvertOutfileMessage();
            WriteMessage(workFiles.fresh);
            CopyMessageRest(workFiles.backup, workFiles.fresh);
            SetAtEndByEndTest();
        }
    } while (!exchange.atEnd);

    // Only when the final block was LOG; the report then follows that block's text and comes
    // before the end line.
    if (options.writeReport && lastId.view() == "LOG") WriteWorkReport();
    // Always written, so input without an end marker gets one.
    WriteWorkLine("#");
    FinishWorkFile();

    platform::ConsoleWrite("\rOutfile bearbeitet.          ");
    platform::ConsoleFlush();
    platform::ConsoleLine("");

    if (options.deletePms) {
        CloseDeletionCommandFile();
        if (options.showArguments) {
            for (const DeletionSpec& entry : DeletionTable) {
                // The first entry with letter 0 ends the list; each line reads like "P: 1/2",
                // deleted over seen.
                if (entry.Letter == 0) break;
                std::string line(1, entry.Letter);
                line += ": ";
                line += DecimalText(entry.Deleted).view();
                line += "/";
                line += DecimalText(entry.Seen).view();
                platform::ConsoleLine(line);
            }
        }
    }

    std::string memory = "freier Speicher: ";
    memory += DecimalText(platform::LargestFreeBlock()).view();
    memory += " (";
    memory += DecimalText(platform::TotalFreeMemory()).view();
    memory += ")";
    platform::ConsoleLine(memory);
}

}  // namespace kw
