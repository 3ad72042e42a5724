// The inline paths of getpixel, putpixel, hline, vline and line: every call
// draws what the bitmap's own slot draws, in every depth, mode and clip state
// and with row functions other than the row table; a replaced slot is called
// for every call, whether it was replaced in a copy of a table or in the
// stock table itself.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "support/fresh_machine.h"
#include "vintrel/bitmap.h"
#include "vintrel/colortable.h"
#include "vintrel/gfx.h"
#include "vintrel/shapes.h"

using namespace vintrel;

namespace {

const int depths[] = {8, 15, 16, 24, 32};

size_t picture_bytes(const Bitmap* b) { return size_t(b->width) * bytes_per_pixel(b->ops->depth) * b->height; }

// A memory bitmap filled with seeded noise.
Bitmap* noisy_bitmap(int depth, int w, int h, uint32_t seed) {
    Bitmap* b = bitmap_create_depth(depth, w, h);
    std::mt19937 rng(seed);
    for (size_t i = 0; i < picture_bytes(b); ++i) b->rows[0][i] = uint8_t(rng());
    return b;
}

// A row function that is not linear_row_address (as a banked screen's is),
// counting its calls.
int g_row_calls = 0;
uint8_t* counting_row(Bitmap* b, int row) {
    ++g_row_calls;
    return b->rows[row];
}

// The drawing state one case sets, undone when the case ends.
struct ModeState {
    Bitmap* pattern = nullptr;
    ColorMap map{};
    ColorMap* saved_map = current_color_map;
    ModeState(int depth, int mode, std::mt19937& rng) {
        pattern = noisy_bitmap(depth, 8, 4, rng());
        for (auto& row : map.data)
            for (auto& cell : row) cell = uint8_t(rng());
        current_color_map = &map;
        blender_set_translucent(0, 0, 0, int(rng() % 256));
        draw_mode_set(mode, pattern, int(rng() % 9) - 4, int(rng() % 9) - 4);
    }
    ~ModeState() {
        draw_mode_solid();
        current_color_map = saved_map;
        bitmap_destroy(pattern);
    }
};

enum class Rows { Table, Function };
enum class Clip { Inside, Off };

struct Case {
    int depth;
    int mode;
    Rows rows;
    Clip clip;
    std::string name() const {
        return "depth " + std::to_string(depth) + ", mode " + std::to_string(mode) +
               (rows == Rows::Table ? ", row table" : ", row function") +
               (clip == Clip::Inside ? ", clip rectangle" : ", clipping off");
    }
};

// The same seeded calls through the public calls on one bitmap and straight
// through the table's slots on a twin; both pictures and every getpixel
// answer must agree. Coordinates fall inside, across and outside the clip
// rectangle (outside the bitmap only while clipping is on).
void draw_twins(const Case& c) {
    SCOPED_TRACE(c.name());
    std::mt19937 rng(uint32_t(c.depth * 100 + c.mode * 10 + int(c.rows) * 2 + int(c.clip)));
    ModeState state(c.depth, c.mode, rng);
    const int w = 41, h = 29;
    Bitmap* ours = noisy_bitmap(c.depth, w, h, 7);
    Bitmap* twin = noisy_bitmap(c.depth, w, h, 7);
    for (Bitmap* b : {ours, twin}) {
        if (c.rows == Rows::Function) b->line_for_write = b->line_for_read = counting_row;
        if (c.clip == Clip::Inside)
            bitmap_set_clip(b, 5, 3, 33, 21);
        else
            bitmap_set_clip(b, 0, 0, 0, 0);
    }
    const int lo = c.clip == Clip::Inside ? -8 : 0;
    const int hix = c.clip == Clip::Inside ? w + 8 : w - 1, hiy = c.clip == Clip::Inside ? h + 8 : h - 1;
    auto coord = [&](int hi) { return lo + int(rng() % uint32_t(hi - lo + 1)); };
    g_row_calls = 0;
    for (int step = 0; step < 400; ++step) {
        const int color = int(rng());
        const int x1 = coord(hix), y1 = coord(hiy), x2 = coord(hix), y2 = coord(hiy);
        const int op = int(rng() % 5);
        switch (op) {
        case 0:
            putpixel(ours, x1, y1, color);
            twin->ops->putpixel(twin, x1, y1, color);
            break;
        case 1:
            hline(ours, x1, y1, x2, color);
            twin->ops->hline(twin, x1, y1, x2, color);
            break;
        case 2:
            vline(ours, x1, y1, y2, color);
            twin->ops->vline(twin, x1, y1, y2, color);
            break;
        case 3:
            line(ours, x1, y1, x2, y2, color);
            twin->ops->line(twin, x1, y1, x2, y2, color);
            break;
        default: {
            // Any point, the bitmap's edges and beyond included.
            const int x = int(rng() % uint32_t(w + 4)) - 2, y = int(rng() % uint32_t(h + 4)) - 2;
            ASSERT_EQ(getpixel(ours, x, y), twin->ops->getpixel(twin, x, y)) << "getpixel " << x << ", " << y;
            break;
        }
        }
        ASSERT_EQ(std::memcmp(ours->rows[0], twin->rows[0], picture_bytes(ours)), 0)
            << "after op " << op << " (" << x1 << ", " << y1 << ", " << x2 << ", " << y2 << ") at step " << step;
        ASSERT_EQ(ours->clip_on, twin->clip_on);
    }
    // Bitmaps with their own row function are drawn through it.
    if (c.rows == Rows::Function) {
        EXPECT_GT(g_row_calls, 0);
    }
    bitmap_destroy(ours);
    bitmap_destroy(twin);
}

}  // namespace

TEST(InlineDrawing, PublicCallsDrawWhatTheSlotsDraw) {
    for (int depth : depths)
        for (int mode = DRAW_MODE_SOLID; mode <= DRAW_MODE_TRANS; ++mode)
            for (Rows rows : {Rows::Table, Rows::Function})
                for (Clip clip : {Clip::Inside, Clip::Off}) draw_twins({depth, mode, rows, clip});
}

// Every run length the inline hline stores in its own way (two or four
// overlapping stores, 32-byte steps, the stock fill) at every start
// alignment: exactly the run's pixels change, as the slot changes them.
TEST(InlineDrawing, EveryRunLengthAndAlignmentFillsItsPixels) {
    for (int depth : depths) {
        SCOPED_TRACE("depth " + std::to_string(depth));
        Bitmap* ours = noisy_bitmap(depth, 300, 8, 11);
        Bitmap* twin = noisy_bitmap(depth, 300, 8, 11);
        for (int n = 1; n <= 280; ++n)
            for (int x = 0; x < 8; ++x) {
                const int color = int(0x9E3779B9u * uint32_t(n * 8 + x));
                hline(ours, x + n - 1, n % 8, x, color);
                twin->ops->hline(twin, x + n - 1, n % 8, x, color);
                ASSERT_EQ(std::memcmp(ours->rows[0], twin->rows[0], picture_bytes(ours)), 0)
                    << n << " pixels from " << x;
            }
        bitmap_destroy(ours);
        bitmap_destroy(twin);
    }
}

namespace {

// Replacement slots: each counts its calls and forwards to the routine it
// replaced.
struct Forward {
    GetPixelFunc getpixel;
    PutPixelFunc putpixel;
    HLineFunc hline;
    VLineFunc vline;
    LineFunc line;
};
Forward g_forward;
int g_calls = 0;

int counting_getpixel(Bitmap* b, int x, int y) {
    ++g_calls;
    return g_forward.getpixel(b, x, y);
}
void counting_putpixel(Bitmap* b, int x, int y, int c) {
    ++g_calls;
    g_forward.putpixel(b, x, y, c);
}
void counting_hline(Bitmap* b, int x1, int y, int x2, int c) {
    ++g_calls;
    g_forward.hline(b, x1, y, x2, c);
}
void counting_vline(Bitmap* b, int x, int y1, int y2, int c) {
    ++g_calls;
    g_forward.vline(b, x, y1, y2, c);
}
void counting_line(Bitmap* b, int x1, int y1, int x2, int y2, int c) {
    ++g_calls;
    g_forward.line(b, x1, y1, x2, y2, c);
}

enum class Slot { Getpixel, Putpixel, Hline, Vline, Line, PutpixelUnderLine, HlineUnderRectfill };

// Replaces one slot of `table` with its counting form; put back on
// destruction (the table may be a stock one).
struct Replaced {
    BitmapVtable* table;
    BitmapVtable saved;
    Replaced(BitmapVtable* t, Slot slot) : table(t), saved(*t) {
        g_forward = {t->getpixel, t->putpixel, t->hline, t->vline, t->line};
        switch (slot) {
        case Slot::Getpixel: t->getpixel = counting_getpixel; break;
        case Slot::Putpixel:
        case Slot::PutpixelUnderLine: t->putpixel = counting_putpixel; break;
        case Slot::Hline:
        case Slot::HlineUnderRectfill: t->hline = counting_hline; break;
        case Slot::Vline: t->vline = counting_vline; break;
        case Slot::Line: t->line = counting_line; break;
        }
    }
    ~Replaced() { *table = saved; }
};

// Ten calls of the slot's kind, all inside the clip rectangle in solid mode
// (what the inline paths serve); returns how many calls the replacement saw
// and how many it should have seen.
std::pair<int, int> ten_calls(Bitmap* b, Slot slot) {
    g_calls = 0;
    int expected = 10;
    for (int i = 0; i < 10; ++i) {
        const int x = 2 + i, y = 3 + i;
        switch (slot) {
        case Slot::Getpixel: getpixel(b, x, y); break;
        case Slot::Putpixel: putpixel(b, x, y, 9); break;
        case Slot::Hline: hline(b, x, y, x + 5, 9); break;
        case Slot::Vline: vline(b, x, y, y + 5, 9); break;
        case Slot::Line: line(b, x, y, x + 7, y + 3, 9); break;
        case Slot::PutpixelUnderLine:
            // Eight points each: generic_line plots every one through putpixel.
            line(b, x, y, x + 7, y + 3, 9);
            expected = 80;
            break;
        case Slot::HlineUnderRectfill:
            // Four rows each.
            rectfill(b, x, y, x + 5, y + 3, 9);
            expected = 40;
            break;
        }
    }
    return {g_calls, expected};
}

}  // namespace

TEST(InlineDrawing, EveryCallReachesAReplacedSlot) {
    const Slot slots[] = {Slot::Getpixel, Slot::Putpixel,          Slot::Hline,
                          Slot::Vline,    Slot::Line,              Slot::PutpixelUnderLine,
                          Slot::HlineUnderRectfill};
    for (int depth : depths)
        for (Slot slot : slots)
            for (bool in_stock_table : {false, true}) {
                SCOPED_TRACE("depth " + std::to_string(depth) + ", slot " + std::to_string(int(slot)) +
                             (in_stock_table ? ", stock table" : ", copied table"));
                Bitmap* b = noisy_bitmap(depth, 32, 32, 3);
                Bitmap* plain = noisy_bitmap(depth, 32, 32, 3);
                BitmapVtable copy = *b->ops;
                if (!in_stock_table) b->ops = &copy;
                {
                    Replaced replaced(b->ops, slot);
                    auto [seen, expected] = ten_calls(b, slot);
                    EXPECT_EQ(seen, expected);
                }
                // The replacement forwarded, so the picture is the stock one.
                g_calls = 0;
                ten_calls(plain, slot);
                EXPECT_EQ(g_calls, 0) << "the table was put back";
                EXPECT_EQ(std::memcmp(b->rows[0], plain->rows[0], picture_bytes(b)), 0);
                b->ops = plain->ops;
                bitmap_destroy(b);
                bitmap_destroy(plain);
            }
}

// A table whose depth word and routines disagree is drawn as its routines
// draw: the word only says which stock routine the slot is compared with.
TEST(InlineDrawing, ATableWhoseDepthWordDisagreesIsDrawnByItsSlots) {
    Bitmap* b = noisy_bitmap(16, 20, 10, 5);
    Bitmap* twin = noisy_bitmap(16, 20, 10, 5);
    BitmapVtable odd = linear_vtable_16;
    odd.depth = 8;
    b->ops = &odd;
    putpixel(b, 3, 3, 0x1234);
    linear_vtable_16.putpixel(twin, 3, 3, 0x1234);
    hline(b, 1, 5, 17, 0xBEEF);
    linear_vtable_16.hline(twin, 1, 5, 17, 0xBEEF);
    vline(b, 9, 0, 9, 0x5555);
    linear_vtable_16.vline(twin, 9, 0, 9, 0x5555);
    EXPECT_EQ(getpixel(b, 3, 3), 0x1234);
    EXPECT_EQ(std::memcmp(b->rows[0], twin->rows[0], picture_bytes(twin)), 0);
    b->ops = &linear_vtable_16;
    bitmap_destroy(b);
    bitmap_destroy(twin);
}

namespace {

// Seeded calls of every kind, each half of them partly outside the screen's
// clip rectangle, through the public calls or straight through the slots;
// returns the picture as the slots' getpixel reads it back.
std::vector<int> draw_on_screen(Bitmap* screen, bool public_calls) {
    fill_all(screen, 0);
    bitmap_set_clip(screen, 10, 8, 300, 180);
    std::mt19937 rng(99);
    auto coord = [&](int hi) { return int(rng() % uint32_t(hi + 40)) - 20; };
    BitmapVtable* t = screen->ops;
    for (int step = 0; step < 300; ++step) {
        const int color = int(rng() % 256);
        const int x1 = coord(320), y1 = coord(200), x2 = coord(320), y2 = coord(200);
        switch (step % 4) {
        case 0: public_calls ? putpixel(screen, x1, y1, color) : t->putpixel(screen, x1, y1, color); break;
        case 1: public_calls ? hline(screen, x1, y1, x2, color) : t->hline(screen, x1, y1, x2, color); break;
        case 2: public_calls ? vline(screen, x1, y1, y2, color) : t->vline(screen, x1, y1, y2, color); break;
        default: public_calls ? line(screen, x1, y1, x2, y2, color) : t->line(screen, x1, y1, x2, y2, color); break;
        }
    }
    std::vector<int> picture;
    for (int y = 0; y < screen->height; ++y)
        for (int x = 0; x < screen->width; ++x) picture.push_back(t->getpixel(screen, x, y));
    return picture;
}

}  // namespace

// The screens of mode 13h (the linear table's copy) and of Mode-X (the
// planar table) in every mode that needs no pattern or map.
TEST(InlineDrawing, ScreensDrawWhatTheirSlotsDraw) {
    for (uint32_t card : {GFX_VGA, GFX_MODEX}) {
        SCOPED_TRACE(card == GFX_VGA ? "mode 13h" : "Mode-X");
        test::FreshMachine machine;
        ASSERT_EQ(gfx_set_mode(int(card), 320, 200, 0, 0), 0) << lib_error_text;
        for (int mode : {DRAW_MODE_SOLID, DRAW_MODE_XOR}) {
            draw_mode_set(mode, nullptr, 0, 0);
            const std::vector<int> ours = draw_on_screen(screen_bitmap, true);
            const std::vector<int> slots = draw_on_screen(screen_bitmap, false);
            EXPECT_EQ(ours, slots) << "mode " << mode;
        }
        draw_mode_solid();
        gfx_set_mode(GFX_CARD_TEXT, 0, 0, 0, 0);
    }
}
