// The main sequence of a run, from the banner to the exit code.
#pragma once

#include <string>
#include <vector>

namespace kw {

// Runs the program with the command-line parameters (without the program
// name) and returns the exit code; every stop goes through the exit report.
int RunKettwerk(const std::vector<std::string>& parameters);

// The three lines of the closing warning (also in the work report).
extern const char* const kWarningLines[3];
// Pause of n seconds by the clock.
void PauseSeconds(int n);

}  // namespace kw
