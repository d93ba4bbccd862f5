// The Infile conversion: every block of the Infile from the backup into
// the new file, and the finishing step.
#pragma once

namespace kw {

void ConvertInfile();

}  // namespace kw
