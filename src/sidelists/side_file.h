// Reading and writing the small text files of the side lists (the /G and
// /L files): lines up to the next CR (an LF right after it belongs to the
// line end), the character 1A hex ends a file, written lines end in CR LF.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "helpers/text.h"
#include "platform/platform.h"

namespace kw::sidefile {

// Reads a whole text file into memory; the side files are small.
struct LineReader {
    std::string bytes;
    std::size_t pos = 0;

    explicit LineReader(std::string_view fileName);

    // True when no further line can be read: at the end of the bytes or at
    // a 1A hex. A final line end does not open another (empty) line.
    bool AtEnd() const { return pos >= bytes.size() || bytes[pos] == '\x1A'; }

    // Reads the next line, cut at 255 characters; empty at the end.
    Str255 ReadLine();
};

// Writes the lines, each with CR LF, into a temporary file in the folder of
// fileName, makes it durable and renames it into place. When anything fails
// the temporary file is removed and the old file stays as it was.
void ReplaceWithLines(std::string_view fileName, const std::vector<std::string>& lines);

// The temporary name ReplaceWithLines would use now.
std::string TemporaryNameFor(std::string_view fileName);

}  // namespace kw::sidefile
