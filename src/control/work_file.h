// The work file is never changed in place: it becomes the .BAK backup and
// is read from there; the converted text goes into the .NEU file, which
// takes the work file's name when the conversion is finished.
#pragma once

#include <string_view>

#include "helpers/text.h"
#include "platform/platform.h"

namespace kw {

struct WorkFiles {
    platform::File backup;   // the old work file, read
    platform::File fresh;    // the new work file, written
    Str255 folder, name, extension;
};
extern WorkFiles workFiles;

// folder + name + ".BAK" of a work file name.
Str255 BackupNameOf(std::string_view workFile);
// False when the file cannot be opened; may abort with code 4. Sets exchange.fileSize.
bool OpenWorkFile(std::string_view workFile);
void FinishWorkFile();
void WipeAndDelete(std::string_view fileName);

}  // namespace kw
