// The conversion of the Outfile's LOG block: group names (/G), private-mail
// lines, confirmation and dupe lines (/M9+, /E+).
#pragma once

namespace kw {

// True for a MAUS box of version 7.94a or later (text comparison), which
// tells the Internet ID itself in the line after a confirmation.
bool IsNewMaus();

// Copies the LOG block now in the window to the new file with its lines
// rewritten, also beyond 8,192 bytes; leaves exchange.atEnd set.
void ConvertLogBlock();

// Moves the window so that it starts at window position p (the CR before a
// line that runs past the window end), after writing what lies before p.
void RefillLogWindow(int p);

}  // namespace kw
