// List boxes, text boxes and sliders in a running dialog: keys, clicks,
// multi-selection, the scroll bar, line breaking and knob steps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/gui_fixture.h"

using namespace vintrel;

namespace {

int list_size = 20;
const char* numbers(int index, int* count) {
    static std::vector<std::string> texts;
    if (index < 0) {
        *count = list_size;
        return nullptr;
    }
    texts.resize(size_t(list_size));
    texts[size_t(index)] = "item " + std::to_string(index);
    return texts[size_t(index)].c_str();
}

DialogItem list_item(int rows, uint8_t* flags = nullptr, uint32_t item_flags = 0) {
    DialogItem d{};
    d.handler = dialog_proc_list;
    d.x = 10;
    d.y = 10;
    d.width = 100;
    d.height = 8 * rows + 3;
    d.fg_color = 15;
    d.bg_color = 1;
    d.flags = item_flags;
    d.data = reinterpret_cast<void*>(numbers);
    d.data2 = flags;
    return d;
}

// Row r of a list at (10, 10) with the 8-pixel font.
int row_y(int r) { return 10 + 2 + r * 8 + 3; }

class Lists : public test::GuiFixture {};

}  // namespace

TEST_F(Lists, KeysMoveTheSelectionAndTheWindowFollowsIt) {
    list_size = 20;
    DialogItem d[] = {list_item(5), {}};
    DialogRunState* s = dialog_begin(d, 0);
    ASSERT_TRUE(settle(s));
    const struct {
        int key, selected, top;
    } steps[] = {
        {0x5000, 1, 0},   // Down
        {0x4F00, 19, 15}, // End
        {0x4900, 15, 15}, // Page Up to the top of the window
        {0x4900, 11, 11}, // and a page further
        {0x5100, 15, 11}, // Page Down to the bottom of the window
        {0x5100, 19, 15}, // and a page further
        {0x4700, 0, 0},   // Home
        {0x4800, 0, 0},   // Up stays at the first
    };
    for (const auto& st : steps) {
        keys({st.key});
        ASSERT_TRUE(step_for(s, 10));
        EXPECT_EQ(d[0].arg_a, st.selected) << std::hex << st.key;
        EXPECT_EQ(d[0].arg_b, st.top) << std::hex << st.key;
    }
    dialog_finish(s);
}

TEST_F(Lists, CtrlClickAddsShiftClickSelectsARangeAndAPlainClickClears) {
    list_size = 5;
    uint8_t flags[5] = {};
    DialogItem d[] = {list_item(5, flags), {}};
    pointer_at(0, 300, 190);
    DialogRunState* s = dialog_begin(d, -1);
    ASSERT_TRUE(settle(s));
    const struct {
        int row, modifiers;
        int selected;
        std::vector<uint8_t> flags;
    } clicks[] = {
        {2, 0, 2, {0, 0, 0, 0, 0}},
        {4, KEYMOD_CTRL, 4, {0, 0, 0, 0, 255}},
        {1, KEYMOD_SHIFT, 1, {0, 255, 255, 255, 255}},
        {3, KEYMOD_CTRL, 3, {0, 255, 255, 255, 255}},
        {0, 0, 0, {0, 0, 0, 0, 0}},
    };
    for (const auto& c : clicks) {
        key_shift_flags = c.modifiers;
        click_at(1, 50, row_y(c.row));
        ASSERT_TRUE(step_for(s, 300));
        EXPECT_EQ(d[0].arg_a, c.selected) << c.row;
        EXPECT_EQ(std::vector<uint8_t>(flags, flags + 5), c.flags) << c.row;
    }
    key_shift_flags = 0;
    dialog_finish(s);
}

TEST_F(Lists, ADoubleClickOnAnExitListClosesTheDialog) {
    list_size = 5;
    DialogItem d[] = {list_item(5, nullptr, GUI_ITEM_EXIT), {}};
    pointer_at(0, 300, 190);
    DialogRunState* s = dialog_begin(d, -1);
    ASSERT_TRUE(settle(s));
    click_at(1, 50, row_y(3), 20);
    click_at(60, 50, row_y(3), 20);
    EXPECT_FALSE(step_for(s, 300));
    EXPECT_EQ(d[0].arg_a, 3);
    EXPECT_EQ(dialog_finish(s), 0);
}

TEST_F(Lists, TheScrollBarPagesFromTheTroughAndFollowsADraggedThumb) {
    list_size = 20;
    DialogItem d[] = {list_item(5), {}};
    pointer_at(0, 300, 190);
    DialogRunState* s = dialog_begin(d, -1);
    ASSERT_TRUE(settle(s));
    // Trough of 39 pixels: a thumb of 10 at offsets 0, 10, 20 for tops 0, 5,
    // 10. Pressed in the trough at y 40 the bar pages until the thumb is
    // under the pointer (top 10).
    click_at(1, 105, 40, 20);
    ASSERT_TRUE(step_for(s, 300));
    EXPECT_EQ(d[0].arg_b, 10);
    // Grab the thumb (y 32..41) and drag it 20 pixels up: ten items.
    pointer_at(1, 105, 35, 1);
    pointer_at(10, 105, 15, 1);
    pointer_at(20, 105, 15, 0);
    ASSERT_TRUE(step_for(s, 300));
    EXPECT_EQ(d[0].arg_b, 0);
    dialog_finish(s);
}

TEST_F(Lists, TextBoxLinesBreakAtSpacesOrBeforeTheCharacterThatWouldOverflow) {
    // 100 pixels wide: 11 characters of the 8-pixel font fit a line.
    const struct {
        const char* text;
        bool wrap;
        int lines;
    } cases[] = {
        {"abcdefghijklmnopqrstuvwxyz", true, 3},  // no space: 11 + 11 + 4
        {"aaaaa bbbbbbbbbb c", true, 3},          // at the spaces
        {"aaaaa bbbbbbbbbb c", false, 2},         // unwrapped: 11 + 7
        {"one\ntwo\n", true, 2},
        {"hello world\nagain", true, 2},          // the newline after a full line is swallowed
        {"", true, 0},
    };
    for (const auto& c : cases) {
        DialogItem d[] = {{dialog_proc_textbox, 10, 10, 100, 60, 15, 1, 0, c.wrap ? 0u : GUI_ITEM_SELECTED, 0, 0,
                           const_cast<char*>(c.text), nullptr, nullptr},
                          {}};
        DialogRunState* s = dialog_begin(d, -1);
        EXPECT_EQ(d[0].arg_a, c.lines) << c.text;
        ASSERT_TRUE(step_for(s, 5));
        EXPECT_EQ(d[0].arg_a, c.lines) << "as drawn: " << c.text;
        dialog_finish(s);
    }
}

TEST_F(Lists, TextBoxKeysScrollWithinTheLines) {
    const char* text = "1\n2\n3\n4\n5\n6\n7\n8\n9\n10";
    DialogItem d[] = {{dialog_proc_textbox, 10, 10, 100, 28, 15, 1, 0, 0, 0, 0, const_cast<char*>(text), nullptr, nullptr},
                      {}};
    DialogRunState* s = dialog_begin(d, 0);
    ASSERT_EQ(s->focus_index, 0) << "a text box that scrolls takes the focus";
    ASSERT_TRUE(settle(s));
    const struct {
        int key, top;
    } steps[] = {{0x5000, 1}, {0x4F00, 7}, {0x4900, 6}, {0x4700, 0}, {0x5100, 1}, {0x4800, 0}, {0x4800, 0}};
    for (const auto& st : steps) {
        keys({st.key});
        ASSERT_TRUE(step_for(s, 10));
        EXPECT_EQ(d[0].arg_b, st.top) << std::hex << st.key;
    }
    dialog_finish(s);
}

namespace {

int last_reported = -1;
int report(void*, int value) {
    last_reported = value;
    return GUI_RESULT_OK;
}

}  // namespace

TEST_F(Lists, SliderKeysMoveTheKnobAPixelOrMoreAndADragSetsTheValue) {
    // 107 wide with the 7-pixel knob: 100 pixels of travel for 1000 values,
    // the knob at pixel 1 from value 6 and at 2 from 16 (rounded to nearest).
    DialogItem d[] = {{dialog_proc_slider, 10, 10, 107, 10, 15, 1, 0, 0, 1000, 0, nullptr,
                       reinterpret_cast<void*>(report), nullptr},
                      {}};
    pointer_at(0, 300, 190);
    DialogRunState* s = dialog_begin(d, 0);
    ASSERT_TRUE(settle(s));
    const struct {
        int key, value;
    } steps[] = {{0x4D00, 6}, {0x4D00, 16}, {0x4B00, 15}, {0x4F00, 1000}, {0x5100, 1000}, {0x4700, 0}, {0x4B00, 0}};
    for (const auto& st : steps) {
        keys({st.key});
        ASSERT_TRUE(step_for(s, 10));
        EXPECT_EQ(d[0].arg_b, st.value) << std::hex << st.key;
        EXPECT_EQ(last_reported, st.value);
    }
    click_at(1, 10 + 3 + 50, 15);
    ASSERT_TRUE(step_for(s, 300));
    EXPECT_EQ(d[0].arg_b, 500);
    EXPECT_EQ(last_reported, 500);
    dialog_finish(s);
}

TEST_F(Lists, AnEmptyListIgnoresKeysAndDoubleClicks) {
    list_size = 0;
    DialogItem d[] = {list_item(5, nullptr, GUI_ITEM_EXIT), {}};
    d[0].arg_a = 3;
    d[0].arg_b = 2;
    pointer_at(0, 300, 190);
    DialogRunState* s = dialog_begin(d, 0);
    EXPECT_EQ(d[0].arg_a, 0);
    EXPECT_EQ(d[0].arg_b, 0);
    ASSERT_TRUE(settle(s));
    keys({0x5000, 0x4F00, 0x1C0D});
    ASSERT_TRUE(step_for(s, 20)) << "Enter does not close an empty exit list";
    EXPECT_EQ(d[0].arg_a, 0);
    click_at(1, 50, row_y(1), 20);
    click_at(60, 50, row_y(1), 20);
    EXPECT_TRUE(step_for(s, 300));
    dialog_finish(s);
}
