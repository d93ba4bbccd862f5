#include "control/work_file.h"

#include <cstdint>
#include <string>

#include "control/abort.h"
#include "control/run_state.h"
#include "frontend/exchange_file.h"
#include "helpers/helpers.h"

namespace kw {

WorkFiles workFiles;

namespace {

constexpr std::size_t kWipeBlock = 1024;

Str255 BackupName() { return Concat(workFiles.folder, workFiles.name, ".BAK"); }
Str255 FreshName() { return Concat(workFiles.folder, workFiles.name, ".NEU"); }
Str255 FinalName() { return Concat(workFiles.folder, workFiles.name, workFiles.extension); }

void RemoveFile(std::string_view name) {
    if (options.wipeDeleted)
        WipeAndDelete(name);
    else
        platform::Remove(name);
}

bool HasDriveLetter(std::string_view folder) {
    if (folder.size() < 2 || folder[1] != ':') return false;
    char c = UpperAscii(folder[0]);
    return c >= 'A' && c <= 'Z';
}

// Stops with code 4 unless the file system of the work file's folder has
// room for a new file of the old one's size plus the margin.
void CheckDiskSpace(std::string_view workFile, std::int64_t fileSize) {
    std::string_view folder = workFiles.folder.view();
    std::uint64_t free = platform::FreeDiskSpace(folder).value_or(0);
    std::uint64_t need = static_cast<std::uint64_t>(options.diskMarginKb) * 1024u +
                         static_cast<std::uint64_t>(fileSize);
    if (free >= need) return;
    Str255 drive;
    if (HasDriveLetter(folder)) {
        drive += UpperAscii(folder[0]);
        drive += ':';
    } else if (folder.empty()) {
        drive = ".";
    } else {
        drive = folder;
    }
    Abort(4, Concat("Auf dem angebenen Laufwerk (", drive,
                    ") befindet sich nicht gen\x81gend\nSpeicherplatz, um ein neues ", workFile,
                    " anzulegen."));
}

}  // namespace

Str255 BackupNameOf(std::string_view workFile) {
    SplitName parts = SplitFileName(workFile);
    return Concat(parts.folder, parts.name, ".BAK");
}

bool OpenWorkFile(std::string_view workFile) {
    if (!FileExists(workFile)) return false;
    std::int64_t fileSize = FileSizeOf(workFile);
    SplitName parts = SplitFileName(workFile);
    workFiles.folder = parts.folder;
    workFiles.name = parts.name;
    workFiles.extension = parts.extension;
    CheckDiskSpace(workFile, fileSize);

    Str255 backup = BackupName();
    // A work file that already carries the backup name is its own backup:
    // removing "the old backup" would destroy the file to be converted.
    if (backup.view() != workFile) {
        if (platform::Exists(backup)) RemoveFile(backup);
        platform::Rename(workFile, backup);
    }
    workFiles.backup = platform::OpenForReading(backup);
    workFiles.fresh = platform::CreateFile(FreshName());
    exchange.fileSize = fileSize;
    return true;
}

void FinishWorkFile() {
    Str255 backup = BackupName();
    Str255 fresh = FreshName();
    // When the backup goes, the converted text must be on disk before the
    // old contents are removed; while the backup stays, it keeps them safe.
    if (!options.keepBackups) platform::Sync(workFiles.fresh);
    platform::Close(workFiles.backup);
    platform::Close(workFiles.fresh);
    platform::SetModificationTime(fresh, platform::ModificationTime(backup));
    if (!options.keepBackups) RemoveFile(backup);
    platform::Rename(fresh, FinalName());
}

void WipeAndDelete(std::string_view fileName) {
    platform::File file = platform::OpenForOverwrite(fileName);
    std::int64_t blocks = platform::SizeOf(file) / static_cast<std::int64_t>(kWipeBlock) + 1;
    const std::string ones(kWipeBlock, '\xFF');
    for (std::int64_t i = 0; i < blocks; ++i) platform::Write(file, ones);
    // The wipe has to reach the disk, or deleting would drop it unwritten.
    platform::Sync(file);
    platform::Close(file);
    platform::Remove(fileName);
}

}  // namespace kw
