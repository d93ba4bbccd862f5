#include "helpers/line_file.h"

#include <cerrno>
#include <memory>

#include "control/abort.h"
#include "helpers/helpers.h"

namespace kw::linefile {

std::string TemporaryNameFor(std::string_view fileName) {
    SplitName parts = SplitFileName(fileName);
    std::string base = std::string(parts.folder) + std::string(parts.name) + ".$";
    for (int n = 0; n < 100; ++n) {
        std::string candidate = base + std::string(PadZeros(DecimalText(n), 2).view());
        if (!platform::Exists(candidate)) return candidate;
    }
    FailInternal(EEXIST);  // every temporary name is taken
}

void ReplaceFile(std::string_view fileName, std::string_view backupExtension, bool keepBackups,
                 const std::function<void(LineWriter&)>& write) {
    std::string temporary = TemporaryNameFor(fileName);
    platform::File file = platform::CreateFile(temporary);
    try {
        // The writer's buffer is 8 KB; keep it off the stack of deep callers.
        auto writer = std::make_unique<LineWriter>();
        writer->file = &file;
        write(*writer);
        writer->Flush();
        // Without a backup the old contents are gone once the new file is
        // renamed into place: it must be on disk first. With a backup, the
        // backup keeps them whatever happens.
        if (!keepBackups) platform::Sync(file);
        platform::Close(file);
    } catch (...) {
        platform::CloseQuietly(file);
        try {
            if (platform::Exists(temporary)) platform::Remove(temporary);
        } catch (const RunStop&) {
            // The run stops for the first failure; the file is left over.
        }
        throw;
    }

    // The new contents are complete on disk. A failure from here on leaves
    // the temporary file with them beside the old file or its backup.
    std::string name(fileName);
    if (keepBackups) {
        SplitName parts = SplitFileName(fileName);
        std::string backup =
            std::string(parts.folder) + std::string(parts.name) + std::string(backupExtension);
        if (platform::Exists(backup)) platform::Remove(backup);
        if (platform::Exists(name)) platform::Rename(name, backup);
    }
    platform::Rename(temporary, name);
}

}  // namespace kw::linefile
