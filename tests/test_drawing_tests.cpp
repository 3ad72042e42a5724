// The test program's "&Graphics" entries run on a 320x200 screen with keys
// and mouse on a timeline of machine time: each slide test moves with the
// arrow keys and stops at 32 pixels, its clipped copy stays inside its
// rectangle, each timing shows a rate; the cube goes through all fifteen
// polygon types; the polygon, flood fill, spline and getpixel tests follow
// the mouse.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "support/drawing_fixture.h"

using namespace vintrel;
using vintrel::test::DrawingFixture;

namespace {

using Entry = int (*)();

struct SlideCase {
    const char* name;
    Entry entry;
    int timings;  // timing runs after each slide test
    int slides;
};

// The timing on the screen has shown its result.
bool rate_shown() { return test_count == -1; }

class SlideEntries : public DrawingFixture, public ::testing::WithParamInterface<SlideCase> {};

// Something other than the background in the result line under the title.
bool rate_line_drawn(const std::vector<int>& screen) {
    for (int y = 16; y < 24; ++y)
        for (int x = 0; x < 320; ++x)
            if (screen[size_t(y) * 320 + x] != test_color(0)) return true;
    return false;
}

}  // namespace

TEST_P(SlideEntries, SlidesStopAt32ClipStaysInsideAndTimingsShowARate) {
    const SlideCase& c = GetParam();
    std::vector<int> start, at32, at40;
    std::vector<long> rates;
    std::vector<bool> rate_lines;
    for (int s = 0; s < c.slides; ++s) {
        then(40, [&, s] {
            if (s == 0) start = screen_pixels();
        });
        key(10, "RIGHT", 32);
        key(10, "DOWN", 32);
        then(40, [&, s] {
            if (s == 0) at32 = screen_pixels();
        });
        key(10, "RIGHT", 8);
        key(10, "DOWN", 8);
        then(40, [&, s] {
            if (s == 0) at40 = screen_pixels();
        });
        key(10, "SPACE");
        for (int t = 0; t < c.timings; ++t) {
            when(100, rate_shown, [&] {
                rates.push_back(test_last_rate);
                rate_lines.push_back(rate_line_drawn(screen_pixels()));
                test_last_rate = 0;
            });
            key(10, "SPACE");
        }
    }
    EXPECT_EQ(c.entry(), GUI_RESULT_REDRAW);
    EXPECT_TRUE(timeline_done());
    ASSERT_EQ(at40.size(), 320u * 200u);
    EXPECT_NE(start, at32) << "the arrow keys slide the figure";
    EXPECT_EQ(at32, at40) << "sliding stops at 32 pixels";
    // Right of the clip rectangle's outline, below the "clipped:" label,
    // nothing was drawn although the figure reaches past it.
    for (int y = 72; y < 186; ++y)
        for (int x = 241; x < 320; ++x) ASSERT_EQ(at40[size_t(y) * 320 + x], test_color(0)) << x << "," << y;
    ASSERT_EQ(rates.size(), size_t(c.timings * c.slides));
    for (size_t i = 0; i < rates.size(); ++i) {
        EXPECT_GT(rates[i], 100) << "timing " << i;
        EXPECT_LT(rates[i], 100000000) << "timing " << i;
        EXPECT_TRUE(rate_lines[i]) << "timing " << i;
    }
    EXPECT_EQ(test_count, -1);
}

INSTANTIATE_TEST_SUITE_P(
    Graphics, SlideEntries,
    ::testing::Values(SlideCase{"putpixel", test_menu_putpixel, 2, 1}, SlideCase{"hline", test_menu_hline, 2, 1},
                      SlideCase{"vline", test_menu_vline, 2, 1}, SlideCase{"line", test_menu_line, 2, 1},
                      SlideCase{"rectfill", test_menu_rectfill, 2, 1},
                      SlideCase{"triangle", test_menu_triangle, 2, 1}, SlideCase{"circle", test_menu_circle, 2, 1},
                      SlideCase{"circlefill", test_menu_circlefill, 2, 1},
                      SlideCase{"ellipse", test_menu_ellipse, 2, 1},
                      SlideCase{"ellipsefill", test_menu_ellipsefill, 2, 1}, SlideCase{"arc", test_menu_arc, 2, 1},
                      SlideCase{"textout", test_menu_textout, 2, 1},
                      SlideCase{"draw_trans_sprite", test_menu_draw_trans_sprite, 2, 2},
                      SlideCase{"draw_lit_sprite", test_menu_draw_lit_sprite, 2, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// The sprite entry: plain and RLE with two timings each, compiled with one.
TEST_F(DrawingFixture, SpriteEntryRunsThreeSlideTestsAndFiveTimings) {
    std::vector<long> rates;
    for (int timings : {2, 2, 1}) {
        key(40, "RIGHT", 4);
        key(40, "SPACE");
        for (int t = 0; t < timings; ++t) {
            when(100, rate_shown, [&] { rates.push_back(test_last_rate); });
            key(10, "SPACE");
        }
    }
    EXPECT_EQ(test_menu_draw_sprite(), GUI_RESULT_REDRAW);
    EXPECT_TRUE(timeline_done());
    ASSERT_EQ(rates.size(), 5u);
    for (long r : rates) EXPECT_GT(r, 100);
}

// The 3D, blit, rotation and scaling entries: the first run of each waits
// for its rate, the others are left at once with a key.
struct TimingCase {
    const char* name;
    Entry entry;
    int runs;
    bool slide_first;
};

class TimingEntries : public DrawingFixture, public ::testing::WithParamInterface<TimingCase> {};

TEST_P(TimingEntries, FirstRunShowsARateAndEveryRunEndsAtAKey) {
    const TimingCase& e = GetParam();
    cost_per_idle(pc::PIT_HZ / 1000);
    long first = 0;
    if (e.slide_first) key(40, "SPACE");
    when(100, rate_shown, [&] { first = test_last_rate; });
    key(10, "SPACE");
    // Far enough apart that each reaches a run of its own.
    for (int i = 1; i < e.runs; ++i) key(300, "SPACE");
    test_last_rate = 0;
    EXPECT_EQ(e.entry(), GUI_RESULT_REDRAW);
    EXPECT_TRUE(timeline_done());
    // Each call costs one to three milliseconds of machine time (the idle
    // call and the interrupts it lets in; the scene timing counts five
    // triangles per call).
    const long per_call = e.entry == test_menu_scene ? 5 : 1;
    EXPECT_GE(first, 333 * per_call);
    EXPECT_LE(first, 1000 * per_call);
    EXPECT_EQ(test_count, -1);
}

INSTANTIATE_TEST_SUITE_P(Graphics, TimingEntries,
                         ::testing::Values(TimingCase{"triangle3d", test_menu_triangle3d, 9, false},
                                           TimingCase{"zbuffer3d", test_menu_zbuffer3d, 9, false},
                                           TimingCase{"scene", test_menu_scene, 20, false},
                                           TimingCase{"blit", test_menu_blit, 6, false},
                                           TimingCase{"rotate_sprite", test_menu_rotate_sprite, 1, true},
                                           TimingCase{"stretch_blit", test_menu_stretch_blit, 1, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DrawingFixture, CubeCyclesThroughAllFifteenTypes) {
    std::vector<std::vector<int>> strips;
    auto strip = [&] {
        std::vector<int> rows;
        for (int y = 24; y < 32; ++y)
            for (int x = 0; x < 320; ++x) rows.push_back(pixel(x, y));
        std::vector<int> cube;
        for (int y = 36; y < 164; ++y)
            for (int x = 96; x < 224; ++x) cube.push_back(pixel(x, y));
        strips.push_back(rows);
        (void)cube;
    };
    then(40, strip);
    for (int i = 0; i < 15; ++i) {
        key(10, "SPACE");
        then(40, strip);
    }
    key(10, "UP", 3);
    key(10, "ESC");
    EXPECT_EQ(test_menu_polygon3d(), GUI_RESULT_REDRAW);
    ASSERT_EQ(strips.size(), 16u);
    EXPECT_EQ(std::set<std::vector<int>>(strips.begin(), strips.begin() + 15).size(), 15u) << "fifteen names";
    EXPECT_EQ(strips[15], strips[0]) << "after the last type the first again";
}

TEST_F(DrawingFixture, PolygonFillsThePointsClickedAfterARightClick) {
    int inside = -1, outside = -1;
    const int pts[3][2] = {{100, 100}, {220, 100}, {160, 180}};
    for (auto& p : pts) {
        mouse_to(30, p[0], p[1]);
        buttons(20, 1);
        buttons(20, 0);
    }
    buttons(20, 2);
    buttons(20, 0);
    then(30, [&] {
        inside = pixel(160, 120);
        outside = pixel(60, 150);
    });
    key(10, "ESC");
    EXPECT_EQ(test_menu_polygon(), GUI_RESULT_REDRAW);
    EXPECT_EQ(inside, test_color(1));
    EXPECT_EQ(outside, test_color(0));
}

TEST_F(DrawingFixture, FloodFillFillsTheDrawnOutlineInTheDigitsColour) {
    int inside = -1, outside = -1, edge = -1;
    mouse_to(30, 100, 120);
    buttons(20, 1);
    for (auto [x, y] : {std::pair{200, 120}, {200, 170}, {100, 170}, {100, 120}}) mouse_to(20, x, y);
    buttons(20, 0);
    mouse_to(20, 150, 150);
    key(20, "4");
    then(30, [&] {
        inside = pixel(150, 140);
        outside = pixel(50, 150);
        edge = pixel(150, 120);
    });
    key(10, "ESC");
    EXPECT_EQ(test_menu_floodfill(), GUI_RESULT_REDRAW);
    EXPECT_EQ(inside, test_color(4));
    EXPECT_EQ(edge, test_color(255));
    EXPECT_EQ(outside, test_color(0));
}

TEST_F(DrawingFixture, SplineGuidePointFollowsTheDraggingPointer) {
    // Guide point 0 starts at (64, 68); its box corner is 6 up and left.
    int old_corner = -1, new_corner = -1;
    mouse_to(30, 64, 68);
    buttons(20, 1);
    mouse_to(20, 70, 110);
    mouse_to(20, 80, 150);
    buttons(20, 0);
    then(30, [&] {
        old_corner = pixel(58, 62);
        new_corner = pixel(74, 144);
    });
    key(10, "ESC");
    EXPECT_EQ(test_menu_spline(), GUI_RESULT_REDRAW);
    EXPECT_EQ(new_corner, test_color(0) ^ 1);
    EXPECT_EQ(old_corner, test_color(0));
}

TEST_F(DrawingFixture, GetpixelShowsThePixelUnderThePointer) {
    // Square 5 covers (132, 82)-(152, 102); the pixel read is 2 up and left.
    std::vector<int> shown;
    mouse_to(30, 144, 94);
    then(100, [&] {
        for (int y = 24; y < 32; ++y)
            for (int x = 0; x < 320; ++x) shown.push_back(pixel(x, y));
    });
    key(10, "ESC");
    EXPECT_EQ(test_menu_getpixel(), GUI_RESULT_REDRAW);
    Bitmap* expected = bitmap_create(320, 8);
    fill_all(expected, test_color(0));
    char text[32];
    std::snprintf(text, sizeof text, "     %X     ", unsigned(test_color(5)));
    text_mode(test_color(0));
    textout_middle(expected, text_font, text, 160, 0, test_color(15));
    std::vector<int> want;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 320; ++x) want.push_back(getpixel(expected, x, y));
    bitmap_destroy(expected);
    EXPECT_EQ(shown, want);
}

TEST_F(DrawingFixture, TimeSomeStuffAndAcceleratedFeaturesWaitForAKey) {
    then(23000, [] {});
    key(10, "SPACE");
    EXPECT_EQ(test_menu_time_stuff(), GUI_RESULT_REDRAW);
    EXPECT_TRUE(timeline_done());
    // One result line per routine, ten pixels apart from y 50.
    for (int y = 50; y <= 150; y += 10) {
        bool drawn = false;
        for (int x = 16; x < 320 && !drawn; ++x) drawn = pixel(x, y + 3) != test_color(0);
        EXPECT_TRUE(drawn) << "line at " << y;
    }
    key(40, "SPACE");
    EXPECT_EQ(test_menu_accelerated(), GUI_RESULT_REDRAW);
    EXPECT_TRUE(timeline_done());
}
