// The keyword blocks of an Outfile: HEAD, REN and the blocks copied whole.
#pragma once

namespace kw {

// Takes the box program, its version and the date and time from the
// HEAD block in the window.
void ReadHeadLines();
// Writes the block unchanged (with /FH a HEAD block is dropped), also
// beyond 8,192 bytes.
void CopySpecialBlock();
// With /G: applies the renames of a REN block to the group-name table,
// writes the block unchanged and rewrites the /G file when a name changed.
void RenameGroupsFromBlock();

}  // namespace kw
