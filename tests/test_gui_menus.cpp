// Menus: a menu bar in a dialog opened by Alt and a letter or by the
// pointer, keyboard navigation across the bar and into submenus, disabled
// items, and pop-ups kept on the screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/gui_fixture.h"

using namespace vintrel;

namespace {

std::vector<std::string> calls;
int record() {
    calls.push_back(gui_active_menu_item ? gui_active_menu_item->text : "?");
    return GUI_RESULT_OK;
}
int record_and_close() {
    record();
    return GUI_RESULT_CLOSE;
}

MenuItem recent[] = {{"&First.txt", record, nullptr, 0, nullptr}, {"&Second.txt", record, nullptr, 0, nullptr}, {}};
MenuItem file[] = {{"&New\tCtrl+N", record, nullptr, 0, nullptr},
                   {"&Recent", nullptr, recent, 0, nullptr},
                   {"", nullptr, nullptr, 0, nullptr},
                   {"&Locked", record, nullptr, MENU_ITEM_DISABLED, nullptr},
                   {"&Quit", record_and_close, nullptr, 0, nullptr},
                   {}};
MenuItem edit[] = {{"&Copy", record, nullptr, MENU_ITEM_CHECKED, nullptr}, {"&Paste", record, nullptr, 0, nullptr}, {}};
MenuItem bar[] = {{"&File", nullptr, file, 0, nullptr}, {"&Edit", nullptr, edit, 0, nullptr}, {}};

class Menus : public test::GuiFixture {
protected:
    Menus() {
        calls.clear();
        dialog[0] = {dialog_proc_menu, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, bar, nullptr, nullptr};
        dialog[1] = DialogItem{};
        pointer_at(0, 300, 190);
    }
    DialogItem dialog[2];
};

constexpr int ALT_F = 0x2100, ALT_E = 0x1200, DOWN = 0x5000, UP = 0x4800, LEFT = 0x4B00, RIGHT = 0x4D00,
              ENTER = 0x1C0D, ESC = 0x011B;

}  // namespace

TEST_F(Menus, TheBarItemTakesItsSizeFromTheLabels) {
    DialogRunState* s = dialog_begin(dialog, -1);
    // "File" and "Edit": 2 + 2 * (32 + 16) wide, 8 + 6 high, less the frame.
    EXPECT_EQ(dialog[0].width, 96);
    EXPECT_EQ(dialog[0].height, 12);
    dialog_finish(s);
}

TEST_F(Menus, AltAndALetterOpensTheMenuAndArrowsAndEnterChoose) {
    // A menu runs until something is chosen or it closes: every key sequence
    // here ends it.
    // New, Recent, (separator skipped) Locked, Quit, back to Locked, Recent:
    // Enter on Recent opens its submenu, whose first item Enter chooses.
    keys_at(60, {ALT_F, DOWN, DOWN, DOWN, UP, UP, ENTER, ENTER}, 20);
    DialogRunState* s = dialog_begin(dialog, -1);
    ASSERT_TRUE(step_for(s, 400));
    EXPECT_EQ(calls, std::vector<std::string>{"&First.txt"});
    EXPECT_EQ(gui_active_menu_item, &recent[0]);
    // Up from the first item wraps to Quit, whose callback closes the dialog.
    keys_at(1, {ALT_F, UP, ENTER});
    EXPECT_FALSE(step_for(s, 300));
    EXPECT_EQ(calls.back(), "&Quit");
    EXPECT_EQ(dialog_finish(s), 0);
}

TEST_F(Menus, ArrowsMoveAcrossTheBarFromAnOpenMenu) {
    // File opens; Right on New (no submenu) moves to Edit and opens it; Left
    // from Edit goes back to File.
    keys_at(60, {ALT_F, RIGHT, DOWN, ENTER}, 20);
    DialogRunState* s = dialog_begin(dialog, -1);
    ASSERT_TRUE(step_for(s, 400));
    EXPECT_EQ(calls, std::vector<std::string>{"&Paste"});
    keys_at(1, {ALT_E, LEFT, ENTER}, 20);
    ASSERT_TRUE(step_for(s, 300));
    EXPECT_EQ(calls.back(), "&New\tCtrl+N");
    dialog_finish(s);
}

TEST_F(Menus, AltAndAnotherBarLetterInsideASubmenuOpensThatMenu) {
    // File > Recent is open two levels down; Alt+E closes both and opens Edit.
    keys_at(60, {ALT_F, DOWN, RIGHT, ALT_E, DOWN, ENTER}, 20);
    DialogRunState* s = dialog_begin(dialog, -1);
    ASSERT_TRUE(step_for(s, 500));
    EXPECT_EQ(calls, std::vector<std::string>{"&Paste"});
    dialog_finish(s);
}

TEST_F(Menus, DisabledItemsCanBeSelectedButNeverChosen) {
    keys_at(60, {ALT_F, DOWN, DOWN, ENTER, ESC}, 20);
    DialogRunState* s = dialog_begin(dialog, -1);
    ASSERT_TRUE(step_for(s, 400));
    EXPECT_TRUE(calls.empty());
    keys_at(1, {ALT_F, 0x266C, ESC});  // L for Locked
    ASSERT_TRUE(step_for(s, 100));
    EXPECT_TRUE(calls.empty());
    dialog_finish(s);
}

TEST_F(Menus, ThePointerOpensTheBarAndAReleaseOverAnItemChoosesIt) {
    DialogRunState* s = dialog_begin(dialog, -1);
    ASSERT_TRUE(settle(s));
    // Over "File" (the bar opens by itself), pressed: the File menu drops at
    // (7, 16); dragged down to "New" (y 17..28) and released there.
    pointer_at(1, 10, 5);
    pointer_at(20, 10, 5, 1);
    pointer_at(40, 20, 22, 1);
    pointer_at(60, 20, 22, 0);
    pointer_at(80, 300, 190);
    ASSERT_TRUE(step_for(s, 300));
    EXPECT_EQ(calls, std::vector<std::string>{"&New\tCtrl+N"});
    dialog_finish(s);
}

TEST_F(Menus, APopupNearTheCornerIsMovedOntoTheScreen) {
    MenuItem two[] = {{"One", record, nullptr, 0, nullptr}, {"Two", record, nullptr, 0, nullptr}, {}};
    // 40 by 26 at (310, 195) moves to (279, 173): "Two" then covers
    // (280..317, 186..197).
    click_at(20, 290, 190, 20);
    EXPECT_EQ(menu_run(two, 310, 195), 1);
    EXPECT_EQ(calls, std::vector<std::string>{"Two"});
    keys_at(1, {ESC});
    EXPECT_EQ(menu_run(two, 310, 195), -1);
}
