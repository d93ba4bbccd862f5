/*
 * Reads and rewrites the small side-list text files. LineReader loads the whole file into bytes
 * when it is built, and ReadLine then moves pos forward through those bytes one line at a time.
 * ReplaceWithLines gets a free name from TemporaryNameFor, writes every line into that file, syncs
 * and closes it, and only then renames it over the target.
 */
#include "sidelists/side_file.h"

#include <cerrno>

#include "control/abort.h"
#include "helpers/helpers.h"

namespace kw::sidefile {

// Reading stops at the first chunk shorter than 4096 bytes. A file whose size is a whole multiple
// of 4096 takes one more read, which returns zero bytes.
LineReader::LineReader(std::string_view fileName) {
    platform::File file = platform::OpenForReading(fileName);
    char chunk[4096];
    for (;;) {
        std::size_t n = platform::Read(file, chunk, sizeof chunk);
        bytes.append(chunk, n);
        if (n < sizeof chunk) break;
    }
    platform::Close(file);
}

Str255 LineReader::ReadLine() {
    Str255 line;
    std::size_t start = pos;
    while (pos < bytes.size() && bytes[pos] != '\r' && bytes[pos] != '\x1A') ++pos;
    line = std::string_view(bytes).substr(start, pos - start);
    // Only a CR is taken as the line end, together with an LF that follows it directly. "a\rA\r"
    // therefore gives "a" and then "A".
    if (pos < bytes.size() && bytes[pos] == '\r') {
        ++pos;
        if (pos < bytes.size() && bytes[pos] == '\n') ++pos;
    }
    return line;
}

std::string TemporaryNameFor(std::string_view fileName) {
    SplitName parts = SplitFileName(fileName);
    std::string base = std::string(parts.folder) + std::string(parts.name) + ".$";
    // Tries the names .$00 through .$99 in order; for "dir/GRUPPEN.DAT" the first is
    // "dir/GRUPPEN.$00". A candidate equal to fileName itself is skipped, as is any name that
    // already exists.
    for (int n = 0; n < 100; ++n) {
        std::string candidate = base + std::string(PadZeros(DecimalText(n), 2).view());
        if (candidate != fileName && !platform::Exists(candidate)) return candidate;
    }
    FailInternal(EEXIST);  // every temporary name is taken
}

void ReplaceWithLines(std::string_view fileName, const std::vector<std::string>& lines) {
    std::string temporary = TemporaryNameFor(fileName);
    platform::File file = platform::CreateFile(temporary);
    try {
        std::string contents;
        for (const std::string& line : lines) {
            contents += line;
            contents += "\r\n";
        }
        platform::Write(file, contents);
        // The sync comes before the rename, so the new contents are on disk before they take the
        // old file's place.
        platform::Sync(file);
        platform::Close(file);
        platform::Rename(temporary, fileName);
    } catch (...) {
        platform::CloseQuietly(file);
        // The removal has its own catch, so a second failure cannot replace the first exception.
        // The rethrow below then passes on the original one.
        try {
            if (platform::Exists(temporary)) platform::Remove(temporary);
        } catch (const RunStop&) {
            // The run stops for the first failure; the temporary file stays.
        }
        throw;
    }
}

}  // namespace kw::sidefile
