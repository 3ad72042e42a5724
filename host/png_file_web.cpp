// Screenshots in the browser: there is no file for a person to open, so a
// frame "written" as a PNG file goes to the page instead, which keeps it
// under the file's name (window.vintrel.screenshots) and says so on the
// console. The page's thread copies the pixels before the call returns.
#include <emscripten/emscripten.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/frame_rgba.h"
#include "host/png_file.h"
#include "platform/renderer.h"

namespace vintrel::pc {

namespace {

bool hand_to_page(const char* path, int width, int height, const uint8_t* rgba) {
    const char* slash = std::strrchr(path, '/');
    const char* name = slash ? slash + 1 : path;
    const int taken = MAIN_THREAD_EM_ASM_INT(
        {
            const page = (typeof window !== 'undefined') && window.vintrel;
            if (!page || !page._takeShot) return 0;
            return page._takeShot(UTF8ToString($0), $1, $2, $3) ? 1 : 0;
        },
        name, width, height, rgba);
    return taken != 0;
}

}  // namespace

bool write_png_rgb(const char* path, int width, int height, const uint32_t* pixels) {
    Frame frame;
    frame.width = width;
    frame.height = height;
    frame.pixels.assign(pixels, pixels + size_t(width) * size_t(height));
    return write_png(path, frame);
}

bool write_png(const char* path, const Frame& frame) {
    if (!path || frame.width <= 0 || frame.height <= 0) return false;
    std::vector<uint8_t> rgba(size_t(frame.width) * size_t(frame.height) * 4);
    frame_to_rgba(frame, rgba.data());
    return hand_to_page(path, frame.width, frame.height, rgba.data());
}

}  // namespace vintrel::pc
