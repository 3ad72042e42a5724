// Image helpers for screen tests.
#include "support/image.h"

#include <png.h>
#include <sys/stat.h>

#include <cstdio>

#include "host/png_file.h"

namespace vintrel::test {

std::string test_output_dir() {
#ifdef VINTREL_BINARY_DIR
    std::string dir = std::string(VINTREL_BINARY_DIR) + "/test-output";
#else
    std::string dir = "test-output";
#endif
    // The result is ignored because the directory usually exists already; a real failure shows up
    // when a file is written there.
    mkdir(dir.c_str(), 0777);
    return dir;
}

bool read_png(const std::string& path, Image* image) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // Volatile because it is changed after setjmp and read after a possible longjmp, where a plain
    // local's value would be indeterminate.
    volatile bool ok = false;
    std::vector<uint8_t> row;
    // A libpng error in the block jumps back here with a nonzero value, skips the block and
    // reaches the cleanup with ok still false.
    if (png && info && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_read_info(png, info);
        const int width = int(png_get_image_width(png, info)), height = int(png_get_image_height(png, info));
        const int type = png_get_color_type(png, info), depth = png_get_bit_depth(png, info);
        // Other formats, such as palette, grey or 16 bits a channel, are refused before the
        // caller's image is touched. A decoding error further on can leave it partly filled.
        if (depth == 8 && (type == PNG_COLOR_TYPE_RGB || type == PNG_COLOR_TYPE_RGBA)) {
            const int channels = type == PNG_COLOR_TYPE_RGB ? 3 : 4;
            row.resize(size_t(width) * size_t(channels));
            *image = Image(width, height);
            for (int y = 0; y < height; ++y) {
                png_read_row(png, row.data(), nullptr);
                for (int x = 0; x < width; ++x) {
                    const uint8_t* p = &row[size_t(x) * size_t(channels)];
                    image->at(x, y) = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
                }
            }
            ok = true;
        }
    }
    png_destroy_read_struct(png ? &png : nullptr, info ? &info : nullptr, nullptr);
    std::fclose(file);
    return ok;
}

bool write_png(const std::string& path, const Image& image) {
    return pc::write_png_rgb(path.c_str(), image.width, image.height, image.pixels.data());
}

uint32_t image_crc32(const Image& image) {
    uint32_t crc = 0xFFFFFFFFu;
    auto feed = [&crc](uint8_t byte) {
        crc ^= byte;
        // The low bit, negated, is a mask of all ones or all zeros, so the polynomial is applied
        // without a branch.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    };
    for (uint32_t p : image.pixels) {
        // Red goes first and the unused top byte is left out, so 0x00123456 feeds 12, 34, 56.
        feed(uint8_t(p >> 16));
        feed(uint8_t(p >> 8));
        feed(uint8_t(p));
    }
    return ~crc;
}

::testing::AssertionResult images_equal(const Image& actual, const Image& expected, const std::string& name) {
    std::string why;
    // Sizes are settled first, since the loop below uses the same coordinates in both pictures.
    if (actual.width != expected.width || actual.height != expected.height) {
        why = "size " + std::to_string(actual.width) + "x" + std::to_string(actual.height) + ", expected " +
              std::to_string(expected.width) + "x" + std::to_string(expected.height);
    } else if (image_crc32(actual) != image_crc32(expected) || actual.pixels != expected.pixels) {
        // The break leaves only the inner loop; the test of why stops the outer one, so the first
        // difference in row order is kept.
        for (int y = 0; y < actual.height && why.empty(); ++y) {
            for (int x = 0; x < actual.width; ++x) {
                if (actual.at(x, y) != expected.at(x, y)) {
                    char text[128];
                    std::snprintf(text, sizeof text, "first difference at (%d, %d): 0x%06X, expected 0x%06X", x, y,
                                  unsigned(actual.at(x, y)), unsigned(expected.at(x, y)));
                    why = text;
                    break;
                }
            }
        }
    }
    if (why.empty()) return ::testing::AssertionSuccess();
    const std::string base = test_output_dir() + "/" + name;
    write_png(base + ".actual.png", actual);
    write_png(base + ".expected.png", expected);
    return ::testing::AssertionFailure() << name << ": " << why << " (images in " << base << ".*.png)";
}

}  // namespace vintrel::test
