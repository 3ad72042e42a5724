// Writing frames as PNG files.
#include "host/png_file.h"

#include <png.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/renderer.h"

namespace vintrel::pc {

namespace {

// The umask, read without changing it (setting it to read it back would race
// with files other threads create meanwhile).
mode_t process_umask() {
    mode_t mask = 022;
    if (FILE* status = std::fopen("/proc/self/status", "r")) {
        char line[128];
        while (std::fgets(line, sizeof line, status))
            if (std::sscanf(line, "Umask: %o", &mask) == 1) break;
        std::fclose(status);
    }
    return mask;
}

// Writes the picture to `file`; false when libpng or the file fails.
bool encode_png(FILE* file, int width, int height, const uint32_t* pixels) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    std::vector<uint8_t> row(size_t(width) * 3);
    volatile bool ok = false;
    if (png && info && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < height; ++y) {
            const uint32_t* in = pixels + size_t(y) * size_t(width);
            for (int x = 0; x < width; ++x) {
                row[size_t(x) * 3 + 0] = uint8_t(in[x] >> 16);
                row[size_t(x) * 3 + 1] = uint8_t(in[x] >> 8);
                row[size_t(x) * 3 + 2] = uint8_t(in[x]);
            }
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
        ok = true;
    }
    png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
    return ok;
}

}  // namespace

bool write_png_rgb(const char* path, int width, int height, const uint32_t* pixels) {
    if (!path || !*path || width <= 0 || height <= 0) return false;
    // Written beside the target and renamed over it when complete, so an
    // older picture of that name survives a failed write.
    const std::string target = path;
    const auto slash = target.rfind('/');
    std::string temp = slash == std::string::npos ? "." + target + ".XXXXXX"
                                                  : target.substr(0, slash + 1) + "." + target.substr(slash + 1) + ".XXXXXX";
    int fd = ::mkstemp(temp.data());
    if (fd < 0) return false;
    ::fchmod(fd, 0666 & ~process_umask());
    FILE* file = ::fdopen(fd, "wb");
    if (!file) {
        ::close(fd);
        ::unlink(temp.c_str());
        return false;
    }
    bool ok = encode_png(file, width, height, pixels);
    if (std::fflush(file) != 0) ok = false;
    if (std::fclose(file) != 0) ok = false;
    if (ok && ::rename(temp.c_str(), path) != 0) ok = false;
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

bool write_png(const char* path, const Frame& frame) {
    return write_png_rgb(path, frame.width, frame.height, frame.pixels.data());
}

}  // namespace vintrel::pc
