// Rewriting of the command blocks of an Infile.
#include "infile/command_block.h"

#include "control/run_state.h"
#include "frontend/exchange_file.h"
#include "frontend/message_record.h"
#include "helpers/helpers.h"
#include "iddb/id_file.h"
#include "sidelists/group_names.h"

namespace kw {

namespace {

enum class GroupForm {
    None,        // not a group command this program knows
    Plain,       // prefix + name
    KeepRest,    // prefix + name + "=" + rest
    SecondName,  // prefix + name + "=" + second name
};

struct GroupCommand {
    GroupForm form = GroupForm::None;
    std::string_view prefix;
    std::string_view name;
    std::string_view rest;  // from "=" on (KeepRest) or after it (SecondName)
};

// Splits a line that begins with ":G" into prefix, name and the rest.
GroupCommand SplitGroupCommand(std::string_view line) {
    GroupCommand command;
    if (line.size() < 3) return command;
    if (StartsWith(line, ":GQL") || StartsWith(line, ":GQM")) {
        command.form = GroupForm::Plain;
        command.prefix = line.substr(0, 4);
        command.name = line.substr(4);
        return command;
    }
    char kind = line[2];
    switch (kind) {
        case '+': case '-': case 'A': case 'L':
            command.form = GroupForm::Plain;
            command.prefix = line.substr(0, 3);
            command.name = line.substr(3);
            return command;
        case 'B': case 'C': case 'M': case 'S': case 'Z':
        case 'F': case 'N': {
            std::size_t equals = line.find('=', 3);
            if (equals == std::string_view::npos) return command;
            bool second = kind == 'F' || kind == 'N';
            command.form = second ? GroupForm::SecondName : GroupForm::KeepRest;
            command.prefix = line.substr(0, 3);
            command.name = line.substr(3, equals - 3);
            command.rest = second ? line.substr(equals + 1) : line.substr(equals);
            return command;
        }
        case 'U': {
            std::size_t mark = line.find_first_of("><=", 3);
            if (mark == std::string_view::npos) return command;
            command.form = GroupForm::Plain;
            command.prefix = line.substr(0, mark + 1);
            command.name = line.substr(mark + 1);
            return command;
        }
        default:
            return command;
    }
}

// The line with its group names renamed, or false when it stays as read.
bool RenameInCommand(std::string_view line, std::string& rewritten) {
    GroupCommand command = SplitGroupCommand(line);
    if (command.form == GroupForm::None) return false;
    // A name longer than any name of the table can have no pair.
    if (command.name.empty() || command.name.size() > Str255::width) return false;
    Str255 renamed = GroupNameForward(command.name, true);
    if (renamed.view() == command.name) return false;
    rewritten.assign(command.prefix);
    rewritten.append(renamed.view());
    if (command.form == GroupForm::KeepRest) {
        rewritten.append(command.rest);
    } else if (command.form == GroupForm::SecondName) {
        rewritten.push_back('=');
        if (command.rest.size() > Str255::width) {
            rewritten.append(command.rest);
        } else {
            rewritten.append(GroupNameForward(command.rest, true).view());
        }
    }
    return true;
}

}  // namespace

void RewriteCommandBlock(std::string_view block, std::string& out) {
    const bool removeInfoLines = options.infileCleanup;
    const bool renameGroups = options.convertGroups && !GroupNameTable.empty();
    std::size_t written = 0;  // the block is copied from here on
    std::string rewritten;
    // The first line is the "#CMD" line; commands start after a CR LF.
    std::size_t lineEnd = block.find('\r');
    while (lineEnd != std::string_view::npos) {
        std::size_t start = lineEnd + 2;
        if (start >= block.size()) break;
        if (block[lineEnd + 1] != '\n') {
            lineEnd = block.find('\r', lineEnd + 1);
            continue;
        }
        lineEnd = block.find('\r', start);
        // A line that runs past the end of the block (a block longer than
        // the window) is left alone: its end is not here to be replaced.
        if (lineEnd == std::string_view::npos) break;
        std::string_view line = block.substr(start, lineEnd - start);
        if (removeInfoLines && StartsWith(line, ":I")) {
            out.append(block.substr(written, start - 2 - written));
            written = lineEnd;
        } else if (renameGroups && StartsWith(line, ":G") && RenameInCommand(line, rewritten)) {
            out.append(block.substr(written, start - written));
            out.append(rewritten);
            written = lineEnd;
        }
    }
    out.append(block.substr(written));
}

void ConvertCommandBlock(platform::File& out) {
    if ((IdsFlags & 1u) == 0) {
        IdsFlags = static_cast<std::uint16_t>(IdsFlags | 1u);
        run.databaseFlagsChanged = true;
    }
    if (!options.convertGroups && !options.infileCleanup) {
        WriteMessage(out);
        return;
    }
    std::string converted;
    RewriteCommandBlock(std::string_view(Window(), static_cast<std::size_t>(exchange.blockLength)),
                        converted);
    platform::Write(out, converted);
}

}  // namespace kw
