// The example's dialog drawn at 8 and at 32 bits, as it starts and after
// keys and the pointer have used most of its items: what every item holds,
// and the screen against reference pictures in tests/reference (on a
// mismatch the actual, expected and difference pictures are written under
// the test output directory; tools/pngdiff compares any two).
#include <gtest/gtest.h>

#include <string>

#include "../examples/dialog_scene.h"
#include "support/gui_fixture.h"

using namespace vintrel;

namespace {

class DialogFrames : public test::GuiFixture, public ::testing::WithParamInterface<int> {
protected:
    DialogFrames() : GuiFixture(GetParam()) {}
    ~DialogFrames() override { dialog_scene::destroy(&scene_); }
    std::string name(const char* what) { return std::string("gui_") + what + "_" + std::to_string(GetParam()); }
    std::string state() {
        char text[512];
        dialog_scene::describe(&scene_, text, sizeof text);
        return text;
    }
    dialog_scene::Scene scene_;
};

}  // namespace

TEST_P(DialogFrames, EveryItemAsItStarts) {
    ASSERT_TRUE(dialog_scene::build(&scene_));
    pointer_at(0, 319, 199);
    DialogRunState* s = dialog_begin(scene_.items, dialog_scene::NAME);
    ASSERT_TRUE(step_for(s, 5));
    EXPECT_TRUE(test::screen_matches(name("dialog")));
    dialog_finish(s);
}

TEST_P(DialogFrames, EveryItemAfterKeysAndClicks) {
    ASSERT_TRUE(dialog_scene::build(&scene_));
    pointer_at(0, 319, 199);
    DialogRunState* s = dialog_begin(scene_.items, dialog_scene::NAME);
    ASSERT_TRUE(settle(s));
    // The name retyped, Tab to the check box, Space unticks it.
    keys({0x0E08, 0x0E08, 0x0E08, 0x0E08, 0x1265, 0x2D78, 0x0F09, 0x3920});
    ASSERT_TRUE(step_for(s, 50));
    const struct {
        int x, y;
        int modifiers;
    } clicks[] = {
        {100, 63, 0},             // High
        {20, 106 + 5 * 8, KEYMOD_CTRL},  // Fig flagged as well
        {10 + 3 + 98, 93, 0},     // volume: 98 of 123 pixels, 80
        {100, 170, 0},            // Toggle pressed
        {305, 80, 0},             // the text box's bar pages down
        {220, 110, 0},            // the icon pressed
        {257, 110, 0},            // level: 47 of 53 pixels up, 9
    };
    for (const auto& c : clicks) {
        key_shift_flags = c.modifiers;
        click_at(1, c.x, c.y, 20);
        ASSERT_TRUE(step_for(s, 300)) << c.x << "," << c.y;
    }
    key_shift_flags = 0;
    pointer_at(0, 319, 199);
    keys({0x0F09});
    ASSERT_TRUE(step_for(s, 50));
    EXPECT_EQ(state(), "name=\"Vinex\" sound=off pitch=high size=large volume=80 fruit=Fig chosen=2,5 toggle=down "
                       "icon=down level=9 about=0 ticked=grid,small,");
    EXPECT_TRUE(test::screen_matches(name("dialog_used")));
    dialog_finish(s);
}

INSTANTIATE_TEST_SUITE_P(Depths, DialogFrames, ::testing::Values(8, 32),
                         [](const ::testing::TestParamInfo<int>& info) { return "Bits" + std::to_string(info.param); });
