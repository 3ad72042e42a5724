// Driver files for the accelerated driver, as found on disk: arbitrary bytes
// loaded, checked and (when accepted) initialised and drawn with at two
// depths. Whatever the file holds, nothing outside its image is read or
// called (the sanitizers stop the run on any stray access).
#include <cstring>

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include "platform/accel_card.h"
#include "platform/machine.h"
#include "vintrel/vintrel.h"

using namespace vintrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static pc::Machine* machine = [] {
        pc::MachineConfig config;
        config.clock = pc::ClockMode::Manual;
        config.drives[2] = "/";
        config.accel_strict = true;
        auto* m = new pc::Machine(config);
        pc::make_current(m);
        return m;
    }();
    // A private directory of its own: the shared scratch helper takes the
    // sanitizers' death callback, which would lose the input that crashed.
    static const std::string file = [] {
        std::string dir = std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + "/vintrel-fuzz-XXXXXX";
        if (!mkdtemp(dir.data())) abort();
        static std::string made = dir;
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(made, ignored);
        });
        return dir + "/vbeaf.drv";
    }();
    FILE* f = std::fopen(file.c_str(), "wb");
    if (!f) abort();
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
    config_set_string(nullptr, "vbeaf_driver", file.c_str());
    for (int depth : {8, 32}) {
        gfx_set_color_depth(depth);
        if (gfx_set_mode(GFX_VBEAF, 320, 200, 0, 0) != 0) continue;
        rectfill(screen_bitmap, 10, 10, 100, 80, 3);
        line(screen_bitmap, 0, 0, 319, 199, 5);
        textout(screen_bitmap, &font_builtin, "fuzz", 4, 4, 7);
        blit(screen_bitmap, screen_bitmap, 0, 0, 20, 20, 50, 50);
        mouse_show(screen_bitmap);
        gfx_scroll(0, 0);
        mouse_show(nullptr);
        putpixel(screen_bitmap, 1, 1, getpixel(screen_bitmap, 2, 2));
        gfx_set_mode(GFX_CARD_TEXT, 0, 0, 0, 0);
    }
    // (A file whose idle entries are broken leaves the engine busy; the
    // card's strict mode then counts the processor's accesses, which is the
    // file's fault, not the loader's.)
    (void)machine;
    return 0;
}
