// Every stop of the program before its normal end goes one way: a RunStop
// thrown up to the program entry, which runs the exit report with its code.
#pragma once

#include <source_location>
#include <string_view>

namespace kw {

struct RunStop {
    int code = 0;
    int location = 0;  // 0 for an abort, otherwise the internal failure's place
};

// Prints the code, ": " and the message, then "Programm abgebrochen.", and
// ends the run with that code.
[[noreturn]] void Abort(int code, std::string_view message);
// Code 22 with "Nicht bekannt, ob Infile oder Outfile; Teil " + the letter
// whose place in the alphabet is part.
[[noreturn]] void AbortUndecided(int part);
// An internal failure: the platform's error number (or 201 for an index
// outside a fixed table) with the place it happened.
[[noreturn]] void FailInternal(int errorNumber,
                               std::source_location where = std::source_location::current());
int LocationNumber(const std::source_location& where);

constexpr int kIndexOutOfRange = 201;

}  // namespace kw
