// Image helpers for screen tests: decoded RGB images, PNG reading, a CRC-32
// over decoded pixel rows, and a comparison that writes the actual and
// expected PNGs and names the first differing pixel.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vintrel::test {

struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;  // 0x00RRGGBB

    Image() = default;
    Image(int w, int h, uint32_t fill = 0) : width(w), height(h), pixels(size_t(w) * size_t(h), fill) {}
    uint32_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
    uint32_t& at(int x, int y) { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

// Reads an 8-bit RGB or RGBA PNG (alpha dropped); false on any error.
bool read_png(const std::string& path, Image* image);
bool write_png(const std::string& path, const Image& image);

// CRC-32 (IEEE) over the rows as R, G, B bytes.
uint32_t image_crc32(const Image& image);

// Equal size and pixels. On a difference writes NAME.actual.png and
// NAME.expected.png under the test output directory and reports the first
// differing pixel.
::testing::AssertionResult images_equal(const Image& actual, const Image& expected, const std::string& name);

// A directory for files the tests write (made on first use).
std::string test_output_dir();

}  // namespace vintrel::test
