// Writing a file without ever losing the old one: the output goes to a
// temporary file beside the target, which replaces the target (by rename)
// only when everything was written. Every temporary file the library makes is
// listed here, so that the program's exit and the fatal-signal handler remove
// those still open.
#pragma once

namespace vintrel {

// Opens a new temporary file in the directory of `host_path` for writing.
// Returns its descriptor, or -1 with errno set.
int replacement_open(const char* host_path);

// Closes a descriptor from replacement_open. When `complete`, the file takes
// the target's place; otherwise (or when closing or renaming fails) it is
// removed and the target stays as it was. False with errno set on failure.
bool replacement_close(int handle, bool complete);

// Lists a temporary file of the library's own (removed at exit unless
// forgotten first); false with errno ENOMEM when it cannot be listed.
bool temporary_add(const char* host_path);
// Takes a file off the list, after the caller has removed or kept it.
void temporary_forget(const char* host_path);

// Removes every listed temporary file. Only async-signal-safe calls: the
// fatal-signal handler uses it.
void temporaries_remove();

}  // namespace vintrel
