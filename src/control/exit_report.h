// The exit report: console lines, restore advice, the wait for RETURN and
// the entry appended to KETTWERK.ERR, for every non-zero exit.
#pragma once

namespace kw {

void RunExitReport(int code, int location);

}  // namespace kw
