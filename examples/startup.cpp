// Starts the simulated PC and the library, then shuts the library down.
#include <cstdio>

#include "vintrel/vintrel.h"

int main() {
    using namespace vintrel;
    lib_init();
    std::printf("%s started; host kind 0x%08X, CRT controller at 0x%X\n", VINTREL_VERSION_TEXT, unsigned(host_kind),
                unsigned(vga_crtc_port));
    lib_exit();
    return 0;
}
