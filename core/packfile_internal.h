// Pieces shared by the packed-file, datafile and file-name code.
#pragma once

#include <cstddef>

#include "vintrel/packfile.h"

namespace vintrel {

// Rewrites a library file name into the host's form ('\\' becomes '/').
// Returns false (errno ENAMETOOLONG) when it does not fit.
bool file_host_path(const char* name, char* out, size_t size);

// Names starting with "a:" or "b:": asks DOS which letter the single floppy
// answers to. Returns -1 with errno EACCES when it is the other one, else 0.
int file_drive_check(const char* name);

// The path the program was started by ("" when the platform has none).
const char* file_program_path();

// True while the expander holds bytes of a match it has not delivered yet.
bool packfile_decoder_pending(const PackDecoderState* state);

// Applies the password to one flag byte and advances `pos`.
unsigned char packfile_scramble(unsigned char byte, const char** pos);

}  // namespace vintrel
