// The dialog manager: messages and their order, focus by keys and pointer,
// shortcuts, Esc, clicks and double clicks on the machine's timer, nesting,
// centring, and the pop-up's background.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/gui_fixture.h"
#include "vintrel/blit.h"
#include "vintrel/mouse.h"
#include "vintrel/shapes.h"

using namespace vintrel;

namespace {

// Every message an item gets, as "item:message:argument"; an item answers
// what its answer table says.
struct Log {
    std::vector<std::string> lines;
    // Indexed by the item's arg_a and the message number without a bounds check, so a test can use
    // items 0 to 31 and messages 0 to 15. It starts zeroed, which means an item answers 0 to
    // everything a test has not set.
    int answers[32][16] = {};
};
// Item handlers are plain functions without a context argument, so the recorder reaches the
// running test's log through this pointer. The fixture sets it on construction and clears it on
// destruction; the recorder dereferences it unchecked and must not run outside a fixture's
// lifetime.
Log* journal = nullptr;

int recorder(int message, DialogItem* d, int c) {
    const int index = d->arg_a;
    // Idle and draw messages are answered from the table but not logged, so exact comparisons of
    // the log do not depend on how often the dialog idles or redraws.
    if (message != GUI_MSG_IDLE && message != GUI_MSG_DRAW)
        journal->lines.push_back(std::to_string(index) + ":" + std::to_string(message) + ":" + std::to_string(c));
    return journal->answers[index][message];
}

class Dialogs : public test::GuiFixture {
protected:
    Dialogs() { journal = &log; }
    ~Dialogs() override { journal = nullptr; }

    // Items with the recorder at the given rectangles, item i with arg_a = i.
    void items(std::initializer_list<std::array<int, 4>> rects) {
        // Rebuilding from scratch lets a test lay out items several times. Answers and logged
        // lines are kept, and pointers from an earlier dialog.data() must not be used after this.
        dialog.clear();
        int i = 0;
        for (const auto& r : rects) {
            DialogItem d{};
            d.handler = recorder;
            d.x = r[0];
            d.y = r[1];
            d.width = r[2];
            d.height = r[3];
            d.arg_a = i++;
            dialog.push_back(d);
        }
        // The dialog functions receive a bare pointer without a length, so a zeroed item with a
        // null handler marks the end of the list.
        dialog.push_back(DialogItem{});
    }
    void wants_focus(int i) { log.answers[i][GUI_MSG_WANT_FOCUS] = GUI_RESULT_WANT_FOCUS; }
    // Picks out the logged lines of one message. The number is searched for between two colons,
    // which can only match the middle field: looking for 1 finds "0:1:0" but neither "0:10:0" nor
    // "1:7:0".
    std::vector<std::string> messages(int message) const {
        std::vector<std::string> out;
        for (const auto& l : log.lines)
            if (l.find(":" + std::to_string(message) + ":") != std::string::npos) out.push_back(l);
        return out;
    }

    Log log;
    std::vector<DialogItem> dialog;
};

}  // namespace

TEST_F(Dialogs, EscClosesWithMinusOneAndEveryItemSeesStartAndEnd) {
    items({{0, 0, 10, 10}, {20, 0, 10, 10}});
    dialog[1].flags = GUI_ITEM_HIDDEN;
    // A key carries its scan code in the high byte and its character in the low one: 0x011B is
    // scan code 1 with character 27, and appears in the log as 1 * 256 + 27 = 283.
    keys({0x011B});
    EXPECT_EQ(run_for(dialog.data(), -1, 50), -1);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"0:1:0", "0:9:0", "0:8:283", "0:2:0"}))
        << "the hidden item gets nothing; the item under the pointer is asked for the focus; Esc is offered to "
           "the others first";
    EXPECT_EQ(gui_active_dialog, nullptr);
}

TEST_F(Dialogs, AFocusedItemThatUsesEscKeepsTheDialogRunning) {
    items({{0, 0, 10, 10}});
    wants_focus(0);
    log.answers[0][GUI_MSG_CHAR] = GUI_RESULT_USED_KEY;
    keys({0x011B});
    // Begin, step and finish are called separately here, instead of dialog_run, so that the state
    // can be inspected while the dialog is still running. The second argument names the item that
    // starts with the focus.
    DialogRunState* s = dialog_begin(dialog.data(), 0);
    EXPECT_EQ(s->focus_index, 0);
    EXPECT_TRUE(dialog[0].flags & GUI_ITEM_HAS_FOCUS);
    EXPECT_TRUE(messages(GUI_MSG_GOT_FOCUS).empty()) << "no got-focus at start";
    // A true result means the dialog is still running: the focused item answered that it used Esc,
    // so the key neither closed the dialog nor was offered to the others.
    EXPECT_TRUE(step_for(s, 20));
    EXPECT_EQ(messages(GUI_MSG_CHAR), std::vector<std::string>{"0:7:283"});
    EXPECT_TRUE(messages(GUI_MSG_OTHER_CHAR).empty());
    dialog_finish(s);
}

TEST_F(Dialogs, ShortcutsMatchEitherCaseAndCharacterlessKeysGoToEverybody) {
    items({{0, 0, 10, 10}, {20, 0, 10, 10}, {40, 0, 10, 10}});
    dialog[0].shortcut = 'x';
    dialog[1].shortcut = 'X';
    dialog[1].flags = GUI_ITEM_DISABLED;
    dialog[2].shortcut = 'q';
    log.answers[2][GUI_MSG_KEY] = GUI_RESULT_CLOSE;
    // Alt+Q has character 0: no shortcut; then Shift+Q closes through item 2.
    keys({0x2D58, 0x1000, 0x1051});
    // 0x2D58 carries 'X' and reaches item 0, whose shortcut is 'x'; its answer is 0, so the dialog
    // goes on. 0x1051 carries 'Q', matches item 2's 'q', and the close answer makes that item's
    // index the result.
    EXPECT_EQ(run_for(dialog.data(), -1, 100), 2);
    EXPECT_EQ(messages(GUI_MSG_KEY), (std::vector<std::string>{"0:6:11608", "2:6:4177"}));
    EXPECT_EQ(messages(GUI_MSG_OTHER_CHAR), (std::vector<std::string>{"0:8:4096", "2:8:4096"}))
        << "the disabled item is skipped";
}

TEST_F(Dialogs, TabAndShiftTabWrapAroundAndArrowsGoToTheNearestItem) {
    //  0 (0,0)   1 (100,0)
    //  2 (0,50)  3 (100,50)   4 never takes the focus
    items({{0, 0, 10, 10}, {100, 0, 10, 10}, {0, 50, 10, 10}, {100, 50, 10, 10}, {50, 25, 10, 10}});
    for (int i = 0; i < 4; ++i) wants_focus(i);
    DialogRunState* s = dialog_begin(dialog.data(), 3);
    ASSERT_TRUE(settle(s));
    struct {
        int key, focus;
    } moves[] = {
        {0x0F09, 0},  // Tab from the last wraps to the first (item 4 refuses)
        {0x0F00, 3},  // Shift-Tab from the first wraps to the last
        {0x4B00, 2},  // Left
        {0x4800, 0},  // Up
        {0x4D00, 1},  // Right
        {0x5000, 3},  // Down
        {0x5000, 1},  // Down from the bottom wraps to the top
    };
    // The moves are cumulative, each starting from the focus the previous one left: 3, 0, 3, 2, 0,
    // 1, 3, 1. Reordering or removing a row changes what the later rows must expect.
    for (const auto& m : moves) {
        keys({m.key});
        ASSERT_TRUE(step_for(s, 5));
        EXPECT_EQ(s->focus_index, m.focus) << std::hex << m.key;
        // The focus is held twice, as an index in the run state and as a flag on the items. The
        // lookup receives just the item list, so this checks that both agree after each move.
        EXPECT_EQ(dialog_find_focus(dialog.data()), m.focus);
    }
    dialog_finish(s);
}

TEST_F(Dialogs, TheLaterOfOverlappingItemsGetsThePointerAndFocusFollowsIt) {
    items({{0, 0, 100, 100}, {10, 10, 20, 20}, {200, 0, 10, 10}});
    wants_focus(0);
    wants_focus(1);
    dialog[2].flags = GUI_ITEM_DISABLED;
    // Position (15, 15) lies inside both item 0, which covers 0 to 99, and item 1, which covers 10
    // to 29, so the choice depends on their order in the list.
    pointer_at(0, 15, 15);
    DialogRunState* s = dialog_begin(dialog.data(), -1);
    EXPECT_EQ(s->mouse_index, 1);
    EXPECT_EQ(s->focus_index, 1);
    ASSERT_TRUE(settle(s));
    pointer_at(5, 50, 50);
    pointer_at(10, 205, 5);
    // The first argument of pointer_at is a time counted from now. Stepping 8 passes the move at 5
    // but not the one at 10; the further 5 below bring the total to 13 and let the second move
    // happen.
    ASSERT_TRUE(step_for(s, 8));
    EXPECT_EQ(s->mouse_index, 0);
    EXPECT_EQ(s->focus_index, 0);
    EXPECT_EQ(messages(GUI_MSG_LOST_MOUSE), std::vector<std::string>{"1:13:0"});
    EXPECT_EQ(messages(GUI_MSG_GOT_MOUSE), std::vector<std::string>{"0:12:0"});
    ASSERT_TRUE(step_for(s, 5));
    EXPECT_EQ(s->mouse_index, -1) << "disabled items never get the pointer";
    EXPECT_EQ(s->focus_index, -1) << "a forced offer to nothing takes the focus away";
    dialog_finish(s);
    EXPECT_FALSE(dialog[0].flags & GUI_ITEM_HAS_MOUSE);
}

TEST_F(Dialogs, AnItemRefusingToLoseTheFocusKeepsItOnlyAgainstEmptySpace) {
    items({{0, 0, 50, 50}, {100, 0, 50, 50}});
    wants_focus(0);
    wants_focus(1);
    // Answering the lost-focus message with the want-focus result is how an item refuses to give
    // the focus up.
    log.answers[0][GUI_MSG_LOST_FOCUS] = GUI_RESULT_WANT_FOCUS;
    pointer_at(0, 10, 10);
    DialogRunState* s = dialog_begin(dialog.data(), -1);
    ASSERT_EQ(s->focus_index, 0);
    ASSERT_TRUE(settle(s));
    // x = 75 falls in the gap between item 0, which ends at 49, and item 1, which starts at 100.
    // No item competes for the focus there, so the refusal holds; at x = 110 item 1 wants it and
    // the refusal is overridden.
    pointer_at(2, 75, 10);
    ASSERT_TRUE(step_for(s, 5));
    EXPECT_EQ(s->focus_index, 0);
    pointer_at(2, 110, 10);
    ASSERT_TRUE(step_for(s, 5));
    EXPECT_EQ(s->focus_index, 1);
    EXPECT_FALSE(dialog[0].flags & GUI_ITEM_HAS_FOCUS);
    EXPECT_EQ(messages(GUI_MSG_GOT_FOCUS), std::vector<std::string>{"1:10:0"});
    dialog_finish(s);
}

TEST_F(Dialogs, ASecondClickOnTheSameItemWithinTheWindowIsADoubleClick) {
    const struct {
        int size;
        double gap_ms;
        int second_x, second_y;
        bool twice;
    } cases[] = {
        {8, 60, 18, 18, true},    // the right and bottom edges count as inside
        {8, 60, 14, 14, true},
        {8, 400, 14, 14, false},  // too late
        {8, 60, 19, 12, false},   // near, but off the item
        {40, 60, 21, 12, false},  // on the item, but moved more than 8 pixels
    };
    for (const auto& c : cases) {
        items({{10, 10, c.size, c.size}});
        // The recorded answers may stay, but lines from the previous case would be counted again
        // among this case's clicks and double clicks.
        log.lines.clear();
        pointer_at(0, 12, 12);
        DialogRunState* s = dialog_begin(dialog.data(), -1);
        ASSERT_TRUE(settle(s));
        click_at(1, 12, 12, 30);
        click_at(1 + c.gap_ms, c.second_x, c.second_y, 30);
        // Long enough to pass the latest second click, which starts at 1 + 400 = 401.
        ASSERT_TRUE(step_for(s, 600));
        // The item starts at 10, so with size 8 a click at 18 is still inside and one at 19 is
        // not, although 19 is just 7 pixels from the first click at 12. With size 40 the click at
        // 21 is on the item, but 21 - 12 = 9 pixels away.
        EXPECT_EQ(messages(GUI_MSG_DOUBLE_CLICK).size(), c.twice ? 1u : 0u) << c.gap_ms << " " << c.second_x;
        // An assertion rather than an expectation, because front() on an empty list below would be
        // undefined.
        ASSERT_FALSE(messages(GUI_MSG_CLICK).empty());
        EXPECT_EQ(messages(GUI_MSG_CLICK).front(), "0:4:1");
        dialog_finish(s);
        pointer_at(0, 12, 12);
    }
}

TEST_F(Dialogs, ANestedDialogRestoresTheOuterOneAndTheDetectorStaysUntilTheLastEnds) {
    items({{0, 0, 10, 10}});
    // The tenth initialiser is arg_a = 1, so the inner item logs and answers as item 1 and does
    // not mix with the outer item 0.
    DialogItem inner[2] = {{recorder, 0, 0, 10, 10, 0, 0, 0, 0, 1, 0, nullptr, nullptr, nullptr}, {}};
    DialogRunState* outer = dialog_begin(dialog.data(), -1);
    EXPECT_EQ(gui_active_dialog, dialog.data());
    keys({0x011B});
    // The inner dialog runs to its end while the outer one is begun but not finished. It takes the
    // queued Esc, and the active dialog must then point to the outer list again.
    EXPECT_EQ(dialog_run(inner, -1), -1);
    EXPECT_EQ(gui_active_dialog, dialog.data());
    const int slots_in_use = [] {
        int n = 0;
        for (const auto& slot : timer_slots) n += slot.proc != nullptr;
        return n;
    }();
    EXPECT_GE(slots_in_use, 1) << "the outer dialog still has its double-click detector";
    dialog_finish(outer);
    for (const auto& slot : timer_slots) EXPECT_EQ(slot.proc, nullptr);
    EXPECT_EQ(gui_active_dialog, nullptr);
}

TEST_F(Dialogs, CentringMovesTheBoundingBoxToTheMiddleOfTheScreen) {
    items({{10, 20, 100, 50}, {40, 60, 150, 30}});
    dialog_centre(dialog.data());
    // Box (10,20)-(190,90): 180 by 70 on 320 by 200.
    EXPECT_EQ(dialog[0].x, 70);
    EXPECT_EQ(dialog[0].y, 65);
    // Every item moves by the same offset, which keeps the layout: the box's left edge goes from
    // 10 to (320 - 180) / 2 = 70 and its top from 20 to (200 - 70) / 2 = 65. That is +60 and +45,
    // taking item 1 from (40, 60) to (100, 105).
    EXPECT_EQ(dialog[1].x, 100);
    EXPECT_EQ(dialog[1].y, 105);
    dialog_set_colors(dialog.data(), 7, 3);
    EXPECT_EQ(dialog[1].fg_color, 7);
    EXPECT_EQ(dialog[1].bg_color, 3);
}

TEST_F(Dialogs, APopupPutsBackWhatItCovered) {
    rectfill(screen_bitmap, 0, 0, 319, 199, 4);
    // Vertical lines every 7 pixels give the background a pattern, so a restore that was shifted
    // sideways would show; a plain fill would hide it.
    for (int x = 0; x < 320; x += 7) vline(screen_bitmap, x, 0, 199, 14);
    const test::Image before = test::screen_image();
    DialogItem popup[] = {{dialog_proc_shadow_box, 50, 40, 120, 80, 15, 1, 0, 0, 0, 0, nullptr, nullptr, nullptr},
                          {dialog_proc_button, 70, 90, 60, 16, 15, 1, 0, GUI_ITEM_EXIT, 0, 0, (void*)"OK", nullptr,
                           nullptr},
                          {}};
    // Enter presses the button, which starts with the focus because the pop-up is opened with 1.
    // Its exit flag closes the dialog with that same index.
    keys({0x1C0D});
    EXPECT_EQ(dialog_popup(popup, 1), 1);
    // The pointer is drawn into the screen's own pixels, so it has to be taken away before the
    // screen is compared with the earlier image.
    mouse_show(nullptr);
    EXPECT_TRUE(test::images_equal(test::screen_image(), before, "popup_restored"));
}
