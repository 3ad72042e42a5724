// Raw pixel access to memory bitmaps for drawing tests: reads and writes the
// bytes of a pixel directly (low byte first), bypassing the routines under
// test, plus fills with distinct values and whole-bitmap comparison.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "vintrel/bitmap.h"

namespace vintrel::test {

inline uint32_t raw_get(const Bitmap* b, int x, int y) {
    int n = bytes_per_pixel(b->ops->depth);
    const uint8_t* p = b->rows[y] + x * n;
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v |= uint32_t(p[i]) << (8 * i);
    return v;
}

inline void raw_put(Bitmap* b, int x, int y, uint32_t v) {
    int n = bytes_per_pixel(b->ops->depth);
    uint8_t* p = b->rows[y] + x * n;
    for (int i = 0; i < n; ++i) p[i] = uint8_t(v >> (8 * i));
}

inline constexpr int DEPTHS[] = {8, 15, 16, 24, 32};

// Memory bitmaps that destroy themselves.
struct BitmapDeleter {
    void operator()(Bitmap* b) const { bitmap_destroy(b); }
};
using BitmapPtr = std::unique_ptr<Bitmap, BitmapDeleter>;
inline BitmapPtr make(int depth, int w, int h) { return BitmapPtr(bitmap_create_depth(depth, w, h)); }

// A memory bitmap of the same depth and size holding the same pixels.
inline BitmapPtr clone(const Bitmap* b) {
    BitmapPtr c = make(b->ops->depth, b->width, b->height);
    for (int y = 0; y < b->height; ++y)
        for (int x = 0; x < b->width; ++x) raw_put(c.get(), x, y, raw_get(b, x, y));
    return c;
}

inline uint32_t depth_value_mask(int depth) {
    switch (depth) {
    case 8: return 0xFFu;
    case 15: return 0x7FFFu;
    case 16: return 0xFFFFu;
    case 24: return 0xFFFFFFu;
    default: return 0xFFFFFFFFu;
    }
}

inline uint32_t mask_color(int depth) {
    switch (depth) {
    case 8: return 0;
    case 15: return 0x7C1F;
    case 16: return 0xF81F;
    default: return 0xFF00FF;
    }
}

// A value for (x, y) that differs between nearby pixels and is never the
// depth's mask colour.
inline uint32_t distinct_value(int depth, int x, int y, uint32_t salt = 0) {
    uint32_t v = (uint32_t(x) * 2654435761u) ^ (uint32_t(y) * 40503u) ^ (salt * 97u);
    v = (v ^ (v >> 13)) & depth_value_mask(depth);
    if (v == mask_color(depth)) v ^= 1;
    return v;
}

inline void fill_distinct(Bitmap* b, uint32_t salt) {
    for (int y = 0; y < b->height; ++y)
        for (int x = 0; x < b->width; ++x) raw_put(b, x, y, distinct_value(b->ops->depth, x, y, salt));
}

inline ::testing::AssertionResult bitmaps_equal(const Bitmap* actual, const Bitmap* expected) {
    if (actual->width != expected->width || actual->height != expected->height)
        return ::testing::AssertionFailure() << "sizes differ";
    for (int y = 0; y < actual->height; ++y)
        for (int x = 0; x < actual->width; ++x)
            if (raw_get(actual, x, y) != raw_get(expected, x, y))
                return ::testing::AssertionFailure()
                       << "first difference at (" << x << ", " << y << "): " << std::hex << raw_get(actual, x, y)
                       << " instead of " << raw_get(expected, x, y);
    return ::testing::AssertionSuccess();
}

}  // namespace vintrel::test
