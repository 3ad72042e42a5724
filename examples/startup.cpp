// Starts the simulated PC and the library, prints on standard output what the
// library detected (the host operating system, its version, whether the host
// fixes the timer rate, the CRT controller's port), and shows it on the text
// screen: lines written straight into the colour text memory at 0xB8000. In
// a window it stays until the window is closed; headless it writes
// startup.png into $VINTREL_SCREENSHOT_DIR (default: the current directory)
// and exits. VINTREL_HOST=win95 (and others) makes the PC pretend to run
// under another host.
#include <cstdio>
#include <cstring>

#include "vintrel/display.h"
#include "vintrel/vintrel.h"

namespace {

// Writes `text` at (column, row) of the 80x25 text screen in `attribute`.
void put_text(int column, int row, const char* text, uint8_t attribute) {
    uint8_t* cell = vintrel::platform_conventional(0xB8000 + uint32_t(row * 80 + column) * 2);
    for (size_t i = 0; text[i] && column + int(i) < 80; ++i) {
        cell[i * 2] = uint8_t(text[i]);
        cell[i * 2 + 1] = attribute;
    }
}

const char* host_name(uint32_t kind) {
    using namespace vintrel;
    switch (kind) {
        case 0: return "plain DOS";
        case HOST_WIN3: return "Windows 3.x";
        case HOST_W95: return "Windows 95";
        case HOST_NT: return "Windows NT";
        case HOST_WARP: return "OS/2 Warp";
        case HOST_OS2: return "OS/2";
        case HOST_DOSEMU: return "DOSEMU";
        case HOST_OPENDOS: return "OpenDOS";
        default: return "an unknown host";
    }
}

}  // namespace

int main() {
    using namespace vintrel;
    if (lib_init() != 0) {
        std::fprintf(stderr, "startup: library start-up failed: %s\n", lib_error_text);
        return 1;
    }
    if (display_start() != 0) return 1;

    char host[64];
    // NT and DOSEMU report special values (256, -1) rather than versions.
    if (host_version > 0 && host_version < 256)
        std::snprintf(host, sizeof host, "%s (version %d.%d)", host_name(host_kind), int(host_version),
                      int(host_revision));
    else
        std::snprintf(host, sizeof host, "%s", host_name(host_kind));
    std::printf("%s started\n", VINTREL_VERSION_TEXT);
    std::printf("host: %s\n", host);
    std::printf("timer rate fixed by the host: %s\n", timer_fixed_rate ? "yes" : "no");
    std::printf("CRT controller port: 0x%X\n", unsigned(vga_crtc_port));
    std::fflush(stdout);

    char line[160];
    put_text(0, 0, "\xC9", 0x1F);
    for (int x = 1; x < 79; ++x) put_text(x, 0, "\xCD", 0x1F);
    put_text(79, 0, "\xBB", 0x1F);
    std::snprintf(line, sizeof line, " %s ", VINTREL_VERSION_TEXT);
    put_text(40 - int(std::strlen(line)) / 2, 0, line, 0x1E);
    put_text(2, 2, "The simulated PC and the library have started.", 0x07);
    std::snprintf(line, sizeof line, "Host: %s. CRT controller at 0x%X.", host, unsigned(vga_crtc_port));
    put_text(2, 4, line, 0x0A);
    put_text(2, 6, "Text mode 3: 80x25 characters of 8x16 pixels, sixteen colours:", 0x07);
    for (int c = 0; c < 16; ++c) put_text(2 + c * 4, 8, " \xDB\xDB ", uint8_t(c));
    put_text(2, 10, "abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ 0123456789", 0x0F);
    put_text(2, 11, "!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~", 0x0F);
    put_text(2, 13, display_has_window() ? "Close the window to end the program." : "Headless: screenshot written.",
             0x4E);

    if (display_has_window()) {
        display_run_until_closed();
    } else if (display_screenshot_named("startup.png") != 0) {
        std::fprintf(stderr, "startup: cannot write startup.png\n");
        lib_exit();
        return 1;
    }
    lib_exit();
    return 0;
}
