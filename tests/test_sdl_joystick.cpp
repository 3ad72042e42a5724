// The window's game controllers through SDL's own virtual controller: one
// plugged in while the program runs takes joystick 0, its stick, trigger,
// D-pad and buttons reach the game port as the plugged-in model wires them,
// and unplugging it lets everything go.
#include <gtest/gtest.h>

#include <SDL.h>

#include "host/sdl_joystick.h"
#include "platform/game_port.h"
#include "support/joystick_fixture.h"

using namespace vintrel;

namespace {

class WindowController : public ::testing::Test {
protected:
    void SetUp() override {
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) GTEST_SKIP() << SDL_GetError();
    }
    void TearDown() override { SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER); }

    // Hands SDL's pending events to the window's handler.
    void pump(pc::Machine& m) {
        SDL_PumpEvents();
        SDL_Event e;
        while (SDL_PollEvent(&e)) pc::window_joystick_event(m, e);
    }
};

}  // namespace

TEST_F(WindowController, HotPluggedControllerDrivesTheGamePort) {
    test::JoystickFixture f(test::joystick_config(pc::JoystickModel::Flightstick));
    pc::GamePort& port = f.m->game_port();
    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                SDL_CONTROLLER_BUTTON_MAX, 0);
    ASSERT_GE(index, 0) << SDL_GetError();
    pump(*f.m);
    SDL_Joystick* pad = SDL_JoystickOpen(index);
    ASSERT_NE(pad, nullptr);

    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTX, -32768);
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTY, 32767);
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
    SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_B, 1);
    pump(*f.m);
    EXPECT_EQ(port.axis(0), 0);
    EXPECT_EQ(port.axis(1), 255);
    EXPECT_EQ(port.axis(3), 255);  // the throttle
    EXPECT_EQ(port.buttons(), 0x2u);

    // The D-pad is the Flightstick's hat: lines 1, 2 and 4 held for right.
    SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_B, 0);
    SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 1);
    pump(*f.m);
    EXPECT_EQ(port.buttons(), 0xBu);

    SDL_JoystickClose(pad);
    ASSERT_EQ(SDL_JoystickDetachVirtual(index), 0);
    pump(*f.m);
    EXPECT_EQ(port.axis(0), 127);
    EXPECT_EQ(port.buttons(), 0u);
}
