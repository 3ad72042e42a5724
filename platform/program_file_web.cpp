// The running program as the browser build sees it: its file in the virtual
// file system (the path the page gave it, Module.thisProgram, also its
// argv[0]), and the file-creation mask a process starts with.
#include <emscripten/emscripten.h>
#include <sys/stat.h>

#include <string>

#include "platform/runtime.h"

namespace vintrel::pc {

namespace {

// Emscripten's processes start with every permission masked (0777), which
// would make each new file unreadable; a login shell's mask instead.
[[gnu::constructor]] void set_file_creation_mask() { ::umask(022); }

}  // namespace

std::string host_program_file() {
    char buffer[1024] = {};
    MAIN_THREAD_EM_ASM({ stringToUTF8(thisProgram, $0, $1); }, buffer, int(sizeof buffer));
    return buffer;
}

}  // namespace vintrel::pc
