// pngdiff: compares two pictures pixel for pixel and shows where they
// differ: the count of differing pixels, their bounding box, the first few
// with both colours, and optionally a difference picture (differing pixels
// red, equal ones a dim grey of the first picture). Exit status 0 when the
// pictures are equal, 1 when they differ, 2 on an error.
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Pixels lie row by row from the top without gaps: with a width of 640, (3,2) is element 1283.
// at() checks no bounds, so callers must stay inside width and height.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;  // 0x00RRGGBB
    uint32_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

// Uses libpng's simplified interface in two steps: the first reads the header, the second converts
// the pixels to the format set in between. *out is filled in only after both have succeeded.
bool read_picture(const char* path, Picture* out, std::string* error) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path)) {
        *error = std::string(path) + ": " + image.message;
        return false;
    }
    // Must be set before PNG_IMAGE_SIZE, which works out the buffer size from it. The format has
    // no alpha, so libpng blends transparent pixels onto the buffer, which starts as zeros: they
    // are compared as they look on black.
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
        *error = std::string(path) + ": " + image.message;
        png_image_free(&image);
        return false;
    }
    out->width = int(image.width);
    out->height = int(image.height);
    out->pixels.resize(size_t(out->width) * size_t(out->height));
    // Packs three bytes into one number, so the bytes 12 34 56 (hex) become 0x123456. The top byte
    // stays 0, which lets main() compare whole numbers.
    for (size_t i = 0; i < out->pixels.size(); ++i)
        out->pixels[i] = uint32_t(rgb[3 * i]) << 16 | uint32_t(rgb[3 * i + 1]) << 8 | rgb[3 * i + 2];
    return true;
}

// Written beside the target and renamed over it when complete, so an older
// picture of that name survives a failed write.
bool write_picture(const char* path, int width, int height, const std::vector<uint32_t>& pixels) {
    std::vector<uint8_t> rgb(pixels.size() * 3);
    for (size_t i = 0; i < pixels.size(); ++i) {
        rgb[3 * i] = uint8_t(pixels[i] >> 16);
        rgb[3 * i + 1] = uint8_t(pixels[i] >> 8);
        rgb[3 * i + 2] = uint8_t(pixels[i]);
    }
    const std::string target = path;
    const size_t slash = target.rfind('/');
    // The temporary file must be in the target's directory, because rename() does not work across
    // file systems. "out/d.png" gives "out/.d.png.XXXXXX", and mkstemp() replaces the X's in
    // place.
    std::string temp = slash == std::string::npos ? "." + target + ".XXXXXX"
                                                  : target.substr(0, slash + 1) + "." + target.substr(slash + 1) + ".XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0) return false;
    FILE* file = fdopen(fd, "wb");
    // Until fdopen() succeeds the descriptor is ours to close; afterwards fclose() closes it along
    // with the stream.
    if (!file) {
        close(fd);
        unlink(temp.c_str());
        return false;
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(width);
    image.height = png_uint_32(height);
    image.format = PNG_FORMAT_RGB;
    bool ok = png_image_write_to_stdio(&image, file, 0, rgb.data(), 0, nullptr) != 0;
    // The last buffered bytes are written here, so the result counts as much as that of the write
    // itself, and the rename has to wait for it.
    if (std::fclose(file) != 0) ok = false;
    if (ok && std::rename(temp.c_str(), path) != 0) ok = false;
    if (!ok) unlink(temp.c_str());
    return ok;
}

void usage(FILE* out) {
    std::fprintf(out,
                 "usage: pngdiff FIRST.png SECOND.png [DIFF.png]\n"
                 "Compares two pictures pixel for pixel. Prints how many pixels differ, the\n"
                 "box around them and the first ten with both colours (x,y first second);\n"
                 "with DIFF.png also writes a picture of the differences: differing pixels\n"
                 "red, the others a dim grey of FIRST. Exit status: 0 equal, 1 different,\n"
                 "2 on an error (a picture that cannot be read, or a different size).\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) {
        usage(stdout);
        return 0;
    }
    if (argc < 3 || argc > 4) {
        usage(stderr);
        return 2;
    }
    Picture a, b;
    std::string error;
    if (!read_picture(argv[1], &a, &error) || !read_picture(argv[2], &b, &error)) {
        std::fprintf(stderr, "pngdiff: %s\n", error.c_str());
        return 2;
    }
    // Pictures of different sizes have no pixel-by-pixel answer, so this is an error (2) and not a
    // difference (1). The loop below relies on equal sizes.
    if (a.width != b.width || a.height != b.height) {
        std::fprintf(stderr, "pngdiff: %s is %dx%d but %s is %dx%d\n", argv[1], a.width, a.height, argv[2], b.width,
                     b.height);
        return 2;
    }
    long differing = 0;
    // The box starts inside out, so the first differing pixel sets all four sides. Pixels (5,2)
    // and (3,7) give (3,2)-(5,7), both corners included.
    int left = a.width, top = a.height, right = -1, bottom = -1;
    std::vector<uint32_t> diff(a.pixels.size());
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            const uint32_t p = a.at(x, y), q = b.at(x, y);
            const size_t i = size_t(y) * size_t(a.width) + size_t(x);
            if (p == q) {
                // A quarter of the mean of the three colours, plus 16: black becomes 16 and white
                // 765 / 12 + 16 = 79, so equal pixels stay dim beside the red ones.
                const uint32_t grey = (((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF)) / 12 + 16;
                diff[i] = grey << 16 | grey << 8 | grey;
                continue;
            }
            diff[i] = 0xFF0000;
            if (differing < 10) std::printf("%d,%d %06X %06X\n", x, y, unsigned(p), unsigned(q));
            ++differing;
            left = std::min(left, x);
            top = std::min(top, y);
            right = std::max(right, x);
            bottom = std::max(bottom, y);
        }
    if (differing == 0)
        std::printf("equal (%dx%d)\n", a.width, a.height);
    else
        std::printf("%ld pixels differ, within (%d,%d)-(%d,%d)\n", differing, left, top, right, bottom);
    // The picture is written even when nothing differs. A failed write gives status 2, whatever
    // the comparison found.
    if (argc == 4 && !write_picture(argv[3], a.width, a.height, diff)) {
        std::fprintf(stderr, "pngdiff: cannot write %s\n", argv[3]);
        return 2;
    }
    return differing ? 1 : 0;
}
