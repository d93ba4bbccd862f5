// The exit report: console lines, restore advice, the wait for RETURN and
// the entry appended to KETTWERK.ERR, for every non-zero exit.
#pragma once

namespace kw {

// Installs the report for this run (the start of the main sequence).
void ArmExitReport();
// Runs the report once when it is installed and code is not 0; it takes
// itself out before it starts, so a failure inside it gives no second one.
void RunExitReport(int code, int location);

}  // namespace kw
