// A 256-colour screen (the 320x200 VGA mode or the 320x240 Mode-X one)
// beside a memory bitmap of its size, both cleared, each with a sub-bitmap at
// the same place: whatever is drawn the same way on both pairs must leave the
// same pixels on the visible screen. The mode is closed again on destruction.
#pragma once

#include <gtest/gtest.h>

#include <utility>

#include "support/pixel_grid.h"
#include "vintrel/vintrel.h"

namespace vintrel::test {

class ScreenAndMemory {
public:
    // Needs a current machine. `ok()` tells whether the mode could be set.
    ScreenAndMemory(uint32_t card, int sub_x, int sub_y, int sub_w, int sub_h)
        : height_(card == GFX_MODEX ? 240 : 200) {
        if (gfx_set_mode(int(card), 320, height_, 0, 0) != 0) return;
        memory_ = make(8, screen_bitmap->width, screen_bitmap->height);
        clear(screen_bitmap);
        clear(memory_.get());
        screen_sub_ = bitmap_create_sub(screen_bitmap, sub_x, sub_y, sub_w, sub_h);
        memory_sub_ = bitmap_create_sub(memory_.get(), sub_x, sub_y, sub_w, sub_h);
    }
    ~ScreenAndMemory() {
        bitmap_destroy(screen_sub_);
        bitmap_destroy(memory_sub_);
        memory_.reset();
        gfx_set_mode(GFX_CARD_TEXT, 0, 0, 0, 0);
    }
    ScreenAndMemory(const ScreenAndMemory&) = delete;
    ScreenAndMemory& operator=(const ScreenAndMemory&) = delete;

    bool ok() const { return memory_ != nullptr; }
    // (screen, memory): the whole bitmaps, then the sub-bitmaps.
    std::pair<Bitmap*, Bitmap*> whole() { return {screen_bitmap, memory_.get()}; }
    std::pair<Bitmap*, Bitmap*> sub() { return {screen_sub_, memory_sub_}; }

    // Whether the visible screen shows the memory bitmap's pixels, and at
    // least `min_drawn` of them are not 0.
    ::testing::AssertionResult same_pixels(int min_drawn) {
        int drawn = 0;
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < 320; ++x) {
                const uint32_t want = raw_get(memory_.get(), x, y), got = uint32_t(getpixel(screen_bitmap, x, y));
                if (got != want)
                    return ::testing::AssertionFailure()
                           << "first difference at (" << x << ", " << y << "): " << got << " instead of " << want;
                drawn += want != 0;
            }
        if (drawn < min_drawn) return ::testing::AssertionFailure() << "only " << drawn << " pixels drawn";
        return ::testing::AssertionSuccess();
    }

private:
    int height_;
    BitmapPtr memory_;
    Bitmap* screen_sub_ = nullptr;
    Bitmap* memory_sub_ = nullptr;
};

}  // namespace vintrel::test
