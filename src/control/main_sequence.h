// The main sequence of a run, from the banner to the exit code.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kw {

// Runs the program with the command-line parameters (without the program
// name) and returns the exit code; every stop goes through the exit report.
int RunKettwerk(const std::vector<std::string>& parameters);

// The two banner lines; the first ends with the version text.
extern const char* const kBannerTitle;   // title + " " (the version follows)
extern const char* const kBannerSecond;

// The three lines of the closing warning (also in the work report).
extern const char* const kWarningLines[3];
// Pause of n seconds by the clock.
void PauseSeconds(int n);

// Sets run.direction from the work file's name, else from /T; stops with
// code 3 when neither decides.
void DecideDirection(std::string_view workFile);
// "Speicher nach " + label + ": " + largest block + " " + total free.
void MemoryReport(std::string_view label);

}  // namespace kw
