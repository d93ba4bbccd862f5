// The argument list from the command line and the environment, the switch
// parser, the parameter display and the usage text.
#pragma once

#include <string>
#include <vector>

namespace kw {

void PrintUsage();
// Entries 1..n from the parameters, then the words of KETTWERK (KETTWRK).
void BuildArgumentList(const std::vector<std::string>& parameters);
// Fills options from entries 3 on; may abort (5, 18); prints ":-)" and the
// parameter display.
void ParseSwitches();
void PrintParameters();

}  // namespace kw
