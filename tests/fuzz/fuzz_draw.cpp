// The drawing API with extreme arguments: a memory bitmap of each depth, or a
// sub-bitmap of it made with extreme arguments, an extreme clip rectangle,
// then a sequence of calls (every primitive, sprite, copy and text call) with
// coordinates, sizes and radii that are small or near the ends of int.
#include <climits>
#include <cstring>

#include "fuzz_support.h"
#include "vintrel/bitmap.h"
#include "vintrel/blit.h"
#include "vintrel/font.h"
#include "vintrel/rotate.h"
#include "vintrel/shapes.h"
#include "vintrel/sprite.h"
#include "vintrel/stretch.h"

using namespace vintrel;

namespace {

// Hands out the fuzz bytes front to back. It keeps a pointer to the caller's buffer and copies
// nothing, so it must not outlive that buffer.
class Input {
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool more() const { return pos_ < size_; }
    // Past the end this gives 0 instead of failing, so a call begun near the end of the input
    // still gets all its arguments; number() then yields INT_MIN, the first extreme.
    uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    // Mostly small numbers around the bitmap; one in four an extreme.
    int number() {
        static const int extremes[] = {INT_MIN, INT_MIN + 1, INT_MAX, INT_MAX - 1, -2000000000, 2000000000,
                                       0x40000000, -0x40000000, 0x10000, -0x10000, 100000, -100000, 3000};
        const uint8_t b = byte();
        if ((b & 3) == 0) return extremes[byte() % (sizeof extremes / sizeof extremes[0])];
        // Yields -160 to 158: a signed byte shifted by the upper six bits of b. With b = 0x81 the
        // shift is 32 - 32 = 0, so a following 0xFF gives -1.
        return int(int8_t(byte())) + (b >> 2) - 32;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

constexpr int depths[] = {8, 15, 16, 24, 32};

// A clip rectangle from the input. Never (0, 0, 0, 0): that switches
// clipping off, and unclipped drawing is the caller's promise to stay inside.
void clip_from(Bitmap* b, Input& in) {
    const int x1 = in.number(), y1 = in.number(), x2 = in.number(), y2 = in.number();
    if (x1 | y1 | x2 | y2) bitmap_set_clip(b, x1, y1, x2, y2);
}

// Makes one call chosen by the input. The colour is read before the selector even for calls that
// ignore it, so reordering these reads changes what every saved input does.
void draw(Bitmap* b, Bitmap* sprite, Input& in) {
    const int color = in.number();
    switch (in.byte() % 24) {
    case 0: putpixel(b, in.number(), in.number(), color); break;
    case 1: getpixel(b, in.number(), in.number()); break;
    case 2: hline(b, in.number(), in.number(), in.number(), color); break;
    case 3: vline(b, in.number(), in.number(), in.number(), color); break;
    case 4: line(b, in.number(), in.number(), in.number(), in.number(), color); break;
    case 5: rectfill(b, in.number(), in.number(), in.number(), in.number(), color); break;
    case 6: rect_outline(b, in.number(), in.number(), in.number(), in.number(), color); break;
    case 7: circle(b, in.number(), in.number(), in.number(), color); break;
    case 8: circlefill(b, in.number(), in.number(), in.number(), color); break;
    case 9: ellipse(b, in.number(), in.number(), in.number(), in.number(), color); break;
    case 10: ellipsefill(b, in.number(), in.number(), in.number(), in.number(), color); break;
    case 11: {
        // Arcs still walk their whole outline, so their radii stay below a
        // million here (anywhere for the centre).
        const int x = in.number(), y = in.number();
        // Shifting as unsigned keeps negative numbers well defined. Only the low 16 bits survive:
        // 100000 (0x186A0) becomes 0x86A00000, and INT_MIN becomes 0.
        const Fixed a1 = Fixed(uint32_t(in.number()) << 16), a2 = Fixed(uint32_t(in.number()) << 16);
        // The remainder keeps its sign, so negative radii are tried too: INT_MIN gives -483648.
        arc(b, x, y, a1, a2, in.number() % 1000000, color);
        break;
    }
    case 12: triangle(b, in.number(), in.number(), in.number(), in.number(), in.number(), in.number(), color); break;
    case 13: {
        int32_t points[12];
        // One to six points, two numbers each, which fills at most the 12 entries; one- and
        // two-point polygons are included on purpose of the range.
        const int count = 1 + in.byte() % 6;
        for (int i = 0; i < 2 * count; ++i) points[i] = in.number();
        polygon(b, count, points, color);
        break;
    }
    case 14: floodfill(b, in.number(), in.number(), color); break;
    case 15: {
        int32_t points[8];
        for (int32_t& p : points) p = in.number();
        spline(b, points, color);
        break;
    }
    case 16: {
        // The second character may be 0, which ends the string after 'A'; the fourth always has
        // its high bit set.
        char text[6] = {'A', char(in.byte()), ' ', char(0x80 | in.byte()), 'z', 0};
        const int x = in.number(), y = in.number();
        switch (in.byte() % 3) {
        case 0: textout(b, text_font, text, x, y, color); break;
        case 1: textout_middle(b, text_font, text, x, y, color); break;
        default: textout_spread(b, text_font, text, x, in.number(), y, in.number(), color); break;
        }
        break;
    }
    case 17: blit(sprite, b, in.number(), in.number(), in.number(), in.number(), in.number(), in.number()); break;
    case 18: masked_blit(sprite, b, in.number(), in.number(), in.number(), in.number(), in.number(), in.number()); break;
    // Source and destination are the same bitmap, so the two areas can overlap.
    case 19: blit(b, b, in.number(), in.number(), in.number(), in.number(), in.number(), in.number()); break;
    case 20: {
        const int x = in.number(), y = in.number();
        switch (in.byte() % 4) {
        case 0: draw_sprite(b, sprite, x, y); break;
        case 1: draw_sprite_vmirror(b, sprite, x, y); break;
        case 2: draw_sprite_hmirror(b, sprite, x, y); break;
        default: draw_sprite_vhmirror(b, sprite, x, y); break;
        }
        break;
    }
    case 21: fill_all(b, color); break;
    // The mode is not tied to a bitmap and stays on for the calls that follow, until the run ends
    // with draw_mode_solid().
    case 22: draw_mode_xor(in.byte() & 1); break;
    default: clip_from(b, in); break;
    }
}

}  // namespace

// The leading bytes fix the depth, the sizes, the optional sub-bitmap and the clip; what remains
// drives the calls.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in(data, size);
    // The divisor must match the number of entries in depths.
    const int depth = depths[in.byte() % 5];
    const int w = 1 + in.byte() % 64, h = 1 + in.byte() % 64;
    Bitmap* parent = bitmap_create_depth(depth, w, h);
    Bitmap* sprite = bitmap_create_depth(depth, 1 + in.byte() % 20, 1 + in.byte() % 20);
    if (!parent || !sprite) return 0;
    fill_all(sprite, 5);
    Bitmap* b = parent;
    Bitmap* sub = nullptr;
    if (in.byte() & 1) {
        sub = bitmap_create_sub(parent, in.number(), in.number(), in.number(), in.number());
        // When no sub-bitmap can be made, drawing goes to the parent.
        if (sub) b = sub;
    }
    if (in.byte() & 1) clip_from(b, in);
    // Input is checked only between calls. A single leftover byte 0x01 gives colour -32, then
    // selector 0: putpixel at (INT_MIN, INT_MIN).
    for (int calls = 0; in.more() && calls < 64; ++calls) draw(b, sprite, in);
    // Runs share one process, so the mode is reset here to keep one input from affecting the next.
    draw_mode_solid();
    // The sub-bitmap was made from the parent, so it goes first.
    if (sub) bitmap_destroy(sub);
    bitmap_destroy(sprite);
    bitmap_destroy(parent);
    return 0;
}
