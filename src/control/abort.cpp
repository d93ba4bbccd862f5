/*
 * Ends a run early by throwing RunStop up to the program entry. Abort prints the code and message
 * first and throws with location 0. FailInternal only flushes the console and throws a number that
 * marks the calling source place, which the exit report uses to tell the two kinds apart.
 */
#include "control/abort.h"

#include <string>

#include "helpers/helpers.h"
#include "platform/platform.h"

namespace kw {

void Abort(int code, std::string_view message) {
    std::string line(DecimalText(code).view());
    line += ": ";
    line += message;
    platform::ConsoleLine(line);
    platform::ConsoleLine("Programm abgebrochen.");
    throw RunStop{code, 0};
}

void AbortUndecided(int part) {
    std::string message = "Nicht bekannt, ob Infile oder Outfile; Teil ";
    // Part 1 gives 'A', part 2 gives 'B', and so on.
    message += static_cast<char>('A' + part - 1);
    Abort(22, message);
}

int LocationNumber(const std::source_location& where) {
    std::string_view file = where.file_name();
    std::size_t slash = file.find_last_of('/');
    // Only the file's base name is checksummed, so the number does not depend on the folder the
    // code was built in.
    if (slash != std::string_view::npos) file = file.substr(slash + 1);
    // A number that tells the call sites apart: the file's checksum and
    // the line, readable as FFFFLLLLL.
    return static_cast<int>(Crc32Text(file) % 9000 + 1000) * 100000 +
           static_cast<int>(where.line() % 100000);
}

void FailInternal(int errorNumber, std::source_location where) {
    // The console is flushed here because, unlike Abort, nothing is printed before the throw.
    platform::ConsoleFlush();
    throw RunStop{errorNumber, LocationNumber(where)};
}

}  // namespace kw
