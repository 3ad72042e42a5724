/*
 * Turns the current screen into an RGB image and judges it against a PNG, leaving pictures behind
 * when the two differ. At 8 bits the image comes from the machine's renderer, otherwise straight
 * from the bitmap's pixels. An unreadable reference still leaves the actual picture, which can be
 * looked at.
 */
#include "support/gui_fixture.h"

#include "platform/machine.h"
#include "platform/renderer.h"
#include "vintrel/bitmap.h"

namespace vintrel::test {

void write_image_diff(const Image& actual, const Image& expected, const std::string& name) {
    // The larger extent on each axis, so an area only one picture covers shows up red.
    const int w = std::max(actual.width, expected.width), h = std::max(actual.height, expected.height);
    Image diff(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool in_a = x < actual.width && y < actual.height;
            const bool in_e = x < expected.width && y < expected.height;
            if (in_a && in_e && actual.at(x, y) == expected.at(x, y)) {
                const uint32_t p = expected.at(x, y);
                // The channel sum over 12 is a quarter of the average, at most 63; adding 16 keeps
                // black visible. 0xFF8000 gives 383 / 12 + 16 = 47, or 0x2F2F2F.
                const uint32_t grey = (((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF)) / 12 + 16;
                diff.at(x, y) = grey << 16 | grey << 8 | grey;
            } else {
                diff.at(x, y) = 0xFF0000;
            }
        }
    write_png(test_output_dir() + "/" + name + ".diff.png", diff);
}

Image screen_image() {
    Bitmap* b = screen_bitmap;
    if (b->ops->depth == 8) {
        // What the VGA shows.
        pc::Frame frame;
        pc::render_frame(pc::machine(), frame);
        Image shown(frame.width, frame.height);
        shown.pixels = frame.pixels;
        return shown;
    }
    Image image(b->width, b->height);
    // Memory screens are 32-bit in these tests.
    for (int y = 0; y < b->height; ++y)
        for (int x = 0; x < b->width; ++x) {
            const uint32_t v = uint32_t(getpixel(b, x, y));
            // The top byte must be zero, as in the pixels read_png makes, or equal colours would
            // compare unequal.
            image.at(x, y) = v & 0xFFFFFF;
        }
    return image;
}

::testing::AssertionResult screen_matches_file(const std::string& reference, const std::string& name) {
    const Image actual = screen_image();
    Image expected;
    if (!read_png(reference, &expected)) {
        write_png(test_output_dir() + "/" + name + ".actual.png", actual);
        return ::testing::AssertionFailure() << "cannot read " << reference << " (the actual picture is in "
                                             << test_output_dir() << "/" << name << ".actual.png)";
    }
    ::testing::AssertionResult same = images_equal(actual, expected, name);
    // images_equal has already written the actual and expected pictures by now.
    if (!same) write_image_diff(actual, expected, name);
    return same;
}

}  // namespace vintrel::test
