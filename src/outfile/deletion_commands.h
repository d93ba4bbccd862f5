// KETTWERK.DSI: deletion commands for old private mails, written by an
// Outfile run with /L and put at the head of the next Infile.
#pragma once

#include "helpers/text.h"
#include "platform/platform.h"

namespace kw {

// options.pmDeletionDir + "KETTWERK.DSI".
Str255 DeletionCommandFileName();
void CreateDeletionCommandFile();
void NoteForDeletion();
void CloseDeletionCommandFile();
// Copies KETTWERK.DSI, when it exists, to the output (abort 20 above 8,192 bytes).
void CopyDeletionCommands(platform::File& out);

}  // namespace kw
