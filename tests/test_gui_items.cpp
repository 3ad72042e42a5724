// The standard items driven through a running dialog: buttons, check boxes,
// radio groups, icons, the edit box and the keyboard-shortcut item.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/gui_fixture.h"
#include "vintrel/font.h"
#include "vintrel/shapes.h"

using namespace vintrel;

namespace {

// Each test lays out its items in a local array closed by a zeroed entry, starts the dialog with
// dialog_begin, queues keys or pointer moves and lets step_for run them. step_for returns true
// while the dialog is open, so a step that should close it is checked with EXPECT_FALSE. Results
// are read straight from the array, where the handlers keep them, and dialog_finish ends the run.
class Items : public test::GuiFixture {};

// Fields not set here stay zero, so a test adds shortcut, arg_a and arg_b itself. shows() is later
// asked for these two colours, swapped under the cursor.
DialogItem item(DialogHandler h, int x, int y, int w, int hgt, uint32_t flags = 0, const char* label = nullptr) {
    DialogItem d{};
    d.handler = h;
    d.x = x;
    d.y = y;
    d.width = w;
    d.height = hgt;
    d.fg_color = 15;
    d.bg_color = 1;
    d.flags = flags;
    d.data = const_cast<char*>(label);
    return d;
}

int shortcut_calls = 0;
int count_call() {
    ++shortcut_calls;
    return GUI_RESULT_OK;
}

}  // namespace

TEST_F(Items, AnExitButtonClosesOnlyWhenReleasedOverIt) {
    DialogItem d[] = {item(dialog_proc_box, 0, 0, 319, 199), item(dialog_proc_button, 100, 80, 60, 20, GUI_ITEM_EXIT, "&OK"),
                      {}};
    pointer_at(0, 5, 5);
    DialogRunState* s = dialog_begin(d, -1);
    ASSERT_TRUE(settle(s));
    // Pressed on it, dragged off, released outside.
    pointer_at(1, 110, 90, 1);
    // (200, 150) lies outside the button, which covers x 100 to 159 and y 80 to 99, so the release
    // at time 40 must neither close the dialog nor leave the button selected.
    pointer_at(20, 200, 150, 1);
    pointer_at(40, 200, 150, 0);
    ASSERT_TRUE(step_for(s, 60));
    EXPECT_FALSE(d[1].flags & GUI_ITEM_SELECTED);
    // Pressed, dragged off and back, released on it.
    pointer_at(1, 110, 90, 1);
    pointer_at(20, 200, 150, 1);
    pointer_at(30, 120, 95, 1);
    pointer_at(40, 120, 95, 0);
    EXPECT_FALSE(step_for(s, 60));
    EXPECT_FALSE(d[1].flags & GUI_ITEM_SELECTED);
    EXPECT_EQ(dialog_finish(s), 1);
}

TEST_F(Items, APlainButtonTogglesAndAnExitButtonClosesByKey) {
    DialogItem d[] = {item(dialog_proc_button, 10, 10, 60, 20, 0, "&Toggle"),
                      item(dialog_proc_button, 100, 10, 60, 20, GUI_ITEM_EXIT, "&Done"), {}};
    // A shortcut is matched with the character in the low byte of a key code: 0x1474 carries 0x74,
    // which is 't'.
    d[0].shortcut = 't';
    d[1].shortcut = 'd';
    pointer_at(0, 300, 190);
    DialogRunState* s = dialog_begin(d, -1);
    ASSERT_TRUE(settle(s));
    click_at(1, 20, 20);
    ASSERT_TRUE(step_for(s, 300)) << "past the double-click window";
    EXPECT_TRUE(d[0].flags & GUI_ITEM_SELECTED) << "a click presses it";
    keys({0x1474});  // t
    ASSERT_TRUE(step_for(s, 10));
    EXPECT_FALSE(d[0].flags & GUI_ITEM_SELECTED) << "its shortcut releases it";
    keys({0x2064});  // d
    EXPECT_FALSE(step_for(s, 10));
    EXPECT_EQ(dialog_finish(s), 1);
}

TEST_F(Items, RadioButtonsOfAGroupSelectOneAtATime) {
    DialogItem d[] = {item(dialog_proc_radio, 10, 10, 80, 10, GUI_ITEM_SELECTED, "&One"),
                      item(dialog_proc_radio, 10, 30, 80, 10, 0, "&Two"),
                      item(dialog_proc_radio, 10, 50, 80, 10, GUI_ITEM_SELECTED, "T&hree"),  // another group
                      item(dialog_proc_check, 10, 70, 80, 10, 0, "&Check"), {}};
    // One and Two leave both values at zero; these set Three apart as a group of its own, so it
    // can start out selected beside One.
    d[2].arg_a = 1;
    d[2].arg_b = 1;
    d[0].shortcut = 'o';
    d[3].shortcut = 'c';
    pointer_at(0, 300, 190);
    DialogRunState* s = dialog_begin(d, -1);
    ASSERT_TRUE(settle(s));
    click_at(1, 12, 32);
    ASSERT_TRUE(step_for(s, 300));
    EXPECT_FALSE(d[0].flags & GUI_ITEM_SELECTED);
    EXPECT_TRUE(d[1].flags & GUI_ITEM_SELECTED);
    EXPECT_TRUE(d[2].flags & GUI_ITEM_SELECTED) << "other groups keep theirs";
    click_at(1, 12, 32);
    ASSERT_TRUE(step_for(s, 300));
    EXPECT_TRUE(d[1].flags & GUI_ITEM_SELECTED) << "a selected radio button ignores clicks";
    keys({0x186F});  // o
    ASSERT_TRUE(step_for(s, 10));
    EXPECT_TRUE(d[0].flags & GUI_ITEM_SELECTED);
    EXPECT_FALSE(d[1].flags & GUI_ITEM_SELECTED);
    // The box goes on, off, on; with one press lost it would end up clear.
    keys({0x2E63, 0x2E63, 0x2E63});  // c three times
    ASSERT_TRUE(step_for(s, 10));
    EXPECT_TRUE(d[3].flags & GUI_ITEM_SELECTED);
    dialog_finish(s);
}

TEST_F(Items, TheEditBoxEditsWithinItsLengthAndClosesOnEnterWhenExit) {
    char text[9] = "abc";
    DialogItem d[] = {item(dialog_proc_edit, 10, 10, 100, 8, GUI_ITEM_EXIT), {}};
    d[0].data = text;
    d[0].arg_a = 8;
    DialogRunState* s = dialog_begin(d, 0);
    EXPECT_EQ(d[0].arg_b, 3) << "the cursor starts at the end";
    ASSERT_TRUE(settle(s));
    // Each row starts from the text and cursor the row before left, so the order matters. From
    // "xabc" with the cursor at 1, Right moves it to 2 and Delete takes the 'b' there; Backspace
    // then takes the 'a' before the cursor. Nine Lefts from 8 show that the cursor stops at 0.
    const struct {
        std::initializer_list<int> keys;
        const char* text;
        int cursor;
    } steps[] = {
        {{0x4700, 0x2D78}, "xabc", 1},              // Home, x
        {{0x4D00, 0x5300}, "xac", 2},               // Right, Delete
        {{0x0E08}, "xc", 1},                        // Backspace
        {{0x4F00, 0x1E61, 0x1F73, 0x2064}, "xcasd", 5},  // End, a s d
        {{0x0231, 0x0332, 0x0433, 0x0534}, "xcasd123", 8},  // full at 8: the 4 is refused
        {{0x4B00, 0x4B00, 0x4B00, 0x4B00, 0x4B00, 0x4B00, 0x4B00, 0x4B00, 0x4B00}, "xcasd123", 0},
        {{0x0F09}, "xcasd123", 0},                  // Tab is not the edit box's
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        for (int k : steps[i].keys) key_simulate(k);
        ASSERT_TRUE(step_for(s, 10));
        EXPECT_STREQ(text, steps[i].text) << i;
        EXPECT_EQ(d[0].arg_b, steps[i].cursor) << i;
    }
    EXPECT_EQ(s->focus_index, 0) << "Tab finds nothing else and the edit box keeps the focus";
    keys({0x1C0D});
    EXPECT_FALSE(step_for(s, 10));
    EXPECT_EQ(dialog_finish(s), 0);
}

TEST_F(Items, TheKeyboardItemAnswersItsShortcutAndItsScancodes) {
    shortcut_calls = 0;
    DialogItem d[] = {item(dialog_proc_keyboard, 10, 10, 30, 30), {}};
    d[0].data = reinterpret_cast<void*>(count_call);
    // Scancodes are compared with the high byte of a key code: 0x3B00 gives 0x3B, while F3's 0x3D
    // is neither arg_a nor arg_b. The capital K in 0x254B still meets the shortcut 'k'.
    d[0].arg_a = 0x3B;  // F1
    d[0].arg_b = 0x3C;  // F2
    d[0].shortcut = 'k';
    DialogRunState* s = dialog_begin(d, -1);
    EXPECT_EQ(d[0].width, 0);
    EXPECT_EQ(d[0].height, 0);
    keys({0x3B00, 0x3C00, 0x3D00, 0x254B});
    ASSERT_TRUE(step_for(s, 80));
    EXPECT_EQ(shortcut_calls, 3) << "F1, F2 and K, not F3";
    dialog_finish(s);
}

namespace {

// Whether the 8x8 cell at (x, y) of the screen shows `c` in `ink` on `paper`.
bool shows(int x, int y, char c, int ink, int paper) {
    Bitmap* cell = bitmap_create(8, 8);
    // A text mode of paper makes textout fill the background of the character too, so the whole
    // cell is drawn and a space compares as a solid block of paper.
    text_mode(paper);
    const char one[2] = {c, 0};
    textout(cell, text_font, one, 0, 0, ink);
    bool same = true;
    for (int j = 0; j < 8; ++j)
        for (int i = 0; i < 8; ++i) same = same && getpixel(cell, i, j) == getpixel(screen_bitmap, x + i, y + j);
    bitmap_destroy(cell);
    return same;
}

}  // namespace

// At 8 pixels a character, 40 pixels hold five cells, at x 20, 28, 36, 44 and 52. The cursor
// starts at 10, after the 'j', so the window begins at character 6, the 'g'.
TEST_F(Items, ALongEditTextScrollsSoThatTheCursorShows) {
    char text[17] = "abcdefghij";
    DialogItem d[] = {item(dialog_proc_edit, 20, 20, 40, 8), {}};
    d[0].data = text;
    d[0].arg_a = 16;
    DialogRunState* s = dialog_begin(d, 0);
    ASSERT_TRUE(step_for(s, 5));
    // Five cells: "ghij" and the cursor, a highlighted space, at the end.
    EXPECT_TRUE(shows(20, 20, 'g', 15, 1));
    EXPECT_TRUE(shows(44, 20, 'j', 15, 1));
    EXPECT_TRUE(shows(52, 20, ' ', 1, 15));
    keys({0x4700});  // Home: the start shows, the cursor on the 'a'
    ASSERT_TRUE(settle(s));
    EXPECT_TRUE(shows(20, 20, 'a', 1, 15));
    EXPECT_TRUE(shows(52, 20, 'e', 15, 1));
    dialog_finish(s);
}
