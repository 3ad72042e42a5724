// The pointer drawn from the timer interrupt never races with the program's
// own drawing when the program scares it around each drawing call. On the
// manual clock, on a Mode-X screen (whose drawing goes through ports, so
// interrupts arrive in the middle of drawing calls), the mouse moves every
// millisecond while the program draws; at the end the screen holds exactly
// what was drawn. Without the scares the same run leaves pointer debris,
// so the check can tell.
#include <gtest/gtest.h>

#include <vector>

#include "platform/mouse_driver.h"
#include "support/mouse_fixture.h"
#include "vintrel/bitmap.h"
#include "vintrel/draw_inline.h"
#include "vintrel/gfx.h"
#include "vintrel/mouse.h"
#include "vintrel/shapes.h"
#include "vintrel/timer.h"

using namespace vintrel;

namespace {

volatile bool drawing = false;
int moves_while_drawing = 0;
int moves = 0;

// Round and round, a few pixels every millisecond.
void jiggle() {
    static const int dx[8] = {6, 4, 0, -4, -6, -4, 0, 4};
    static const int dy[8] = {0, 4, 6, 4, 0, -4, -6, -4};
    const int i = (moves / 9) % 8;
    pc::machine().mouse().move(dx[i], dy[i]);
    ++moves;
    if (drawing) ++moves_while_drawing;
}

struct Shape {
    int x1, y1, x2, y2, colour;
};

std::vector<Shape> shapes() {
    std::vector<Shape> out;
    uint32_t seed = 12345;
    auto next = [&](int n) {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 16) % uint32_t(n));
    };
    for (int i = 0; i < 600; ++i) {
        if (i % 10 < 2) {
            const int x = next(300), y = next(220);
            out.push_back(Shape{x, y, x + 10 + next(90), y + 5 + next(60), 1 + next(250)});
        } else {
            // Long lines: on Mode-X every pixel is a port write.
            out.push_back(Shape{-1, next(240), 320, next(240), 1 + next(250)});
        }
    }
    return out;
}

void draw(Bitmap* b, const Shape& s) {
    if (s.x1 < 0) line(b, 0, s.y1, 319, s.y2, s.colour);
    else rectfill(b, s.x1, s.y1, s.x2, s.y2, s.colour);
}

// Draws the shapes on the screen while the pointer moves, scaring it around
// each call when asked; returns how many pixels differ from the same
// drawing on a memory bitmap once the pointer is hidden.
int run(test::MouseFixture& f, bool scare) {
    f.start_timer();
    EXPECT_EQ(mouse_install(), 3);
    EXPECT_EQ(gfx_set_mode(int(GFX_MODEX), 320, 240, 0, 0), 0);
    Bitmap* expected = bitmap_create_depth(8, 320, 240);
    expected->ops->fill_all(expected, 0);
    mouse_show(screen_bitmap);
    moves = moves_while_drawing = 0;
    timer_add_callback(jiggle, 1);
    const std::vector<Shape> list = shapes();
    // Ten shapes between a scare and its unscare.
    for (size_t i = 0; i < list.size(); i += 10) {
        if (scare) mouse_scare();
        drawing = true;
        for (size_t k = i; k < i + 10; ++k) draw(screen_bitmap, list[k]);
        drawing = false;
        if (scare) mouse_unscare();
        for (size_t k = i; k < i + 10; ++k) draw(expected, list[k]);
        f.run_ms(7);  // the pointer shown and moving in between
    }
    timer_remove_callback(jiggle);
    f.settle();
    mouse_show(nullptr);
    int differences = 0;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
            if (getpixel(screen_bitmap, x, y) != getpixel(expected, x, y)) ++differences;
    bitmap_destroy(expected);
    return differences;
}

}  // namespace

TEST(MouseRace, ScaredDrawingNeverMeetsThePointer) {
    test::MouseFixture f;
    EXPECT_EQ(run(f, true), 0);
    // The pointer really moved, and interrupts came in the middle of the
    // program's drawing calls.
    EXPECT_GT(moves, 300);
    EXPECT_GT(moves_while_drawing, 100);
}

TEST(MouseRace, UnscaredDrawingIsCorrupted) {
    test::MouseFixture f;
    EXPECT_GT(run(f, false), 0);
    EXPECT_GT(moves_while_drawing, 100);
}
