#include "outfile/deletion_commands.h"

#include <array>
#include <string>

#include "control/abort.h"
#include "control/run_state.h"
#include "frontend/message_record.h"
#include "idforms/maus_ids.h"
#include "sidelists/deletion_specs.h"

namespace kw {

namespace {

// KETTWERK.DSI while an Outfile run with /L writes it.
platform::File deletionCommandFile;

// The Infile run takes at most one reading window of commands.
constexpr std::int64_t kMaxDeletionCommandBytes = 8192;

}  // namespace

Str255 DeletionCommandFileName() { return Concat(options.pmDeletionDir, "KETTWERK.DSI"); }

void CreateDeletionCommandFile() {
    platform::CloseQuietly(deletionCommandFile);
    deletionCommandFile = platform::CreateFile(DeletionCommandFileName());
}

void NoteForDeletion() {
    std::string_view b = message.bValue;
    if (b.empty()) return;
    DeletionSpec* entry = FindDeletionSpec(b[0]);
    if (entry == nullptr) return;
    ++entry->Seen;
    // The date of the mail: characters 2 to 9 of the B value, compared as
    // text with the cutoff date.
    if (!(b.substr(1, 8) < entry->Cutoff.view())) return;
    ++entry->Deleted;
    Str255 mausId = message.id;
    InternetIdToMausId(mausId);
    std::string command = "#";
    command += mausId.view();
    command += "\r\nBX\r\n";
    platform::Write(deletionCommandFile, command);
}

void CloseDeletionCommandFile() { platform::Close(deletionCommandFile); }

void CopyDeletionCommands(platform::File& out) {
    Str255 name = DeletionCommandFileName();
    if (!platform::Exists(name)) return;
    platform::File in = platform::OpenForReading(name);
    std::int64_t size = platform::SizeOf(in);
    if (size > kMaxDeletionCommandBytes) {
        platform::CloseQuietly(in);
        Abort(20, "KETTWERK.DSI zu gro\xE1!");
    }
    std::array<char, kMaxDeletionCommandBytes> buffer;
    std::size_t n = platform::Read(in, buffer.data(), buffer.size());
    platform::Close(in);
    if (n > 0) platform::Write(out, buffer.data(), n);
}

}  // namespace kw
