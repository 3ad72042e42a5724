// SDL key events into the simulated PC keyboard.
#include "host/sdl_keyboard.h"

#include <SDL.h>

#include "host/sdl_window.h"
#include "platform/keyboard_controller.h"
#include "platform/machine.h"

namespace vintrel::pc {

namespace {

// Carries the window's key events into the simulated keyboard. on_event is the sink that
// connect_window_keyboard registers, so it runs on the thread that dispatches SDL events, with the
// Machine as its context. Each key is translated by pc_key_for_sdl_scancode and then pressed or
// released on the PcKeyboard. The controller is notified only after the key state has changed, so
// every path that alters the keyboard ends in notify().
void on_event(void* context, const SDL_Event& event) {
    auto& controller = static_cast<Machine*>(context)->keyboard();
    PcKeyboard& keyboard = controller.keyboard();
    switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        if (event.key.repeat) return;
        PcKey key = pc_key_for_sdl_scancode(event.key.keysym.scancode);
        // Keys without a PC position leave here, before notify(), so the controller isn't told of
        // a change that never happened.
        if (key == PC_KEY_NONE) return;
        if (event.type == SDL_KEYDOWN) keyboard.press(key);
        else keyboard.release(key);
        controller.notify();
        return;
    }
    case SDL_WINDOWEVENT:
        // Keys let go of while another window had the focus must not stay down.
        if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
            keyboard.release_all();
            controller.notify();
        }
        return;
    default: return;
    }
}

}  // namespace

PcKey pc_key_for_sdl_scancode(int scancode) {
    constexpr PcKey E = PC_KEY_EXTENDED;
    // Both numberings run without a gap from F1 to F10, so F5 gives 0x3B + 4 = 0x3F. F11 and F12
    // lie outside the PC's run and are handled in the switch.
    if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F10) return PcKey(0x3B + scancode - SDL_SCANCODE_F1);
    // SDL puts 0 after 9, as the key row does, so the 0 key is offset 9 and gives 0x02 + 9 = 0x0B.
    if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_0) return PcKey(0x02 + scancode - SDL_SCANCODE_1);
    // PC codes follow the rows of the keyboard, not the alphabet, so letters need a table: Q is
    // index 16 and gives 0x10, its neighbour W is index 22 and gives 0x11.
    if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) {
        // Letter positions of the US layout, A to Z.
        static constexpr uint8_t letters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                                0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                                0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
        return letters[scancode - SDL_SCANCODE_A];
    }
    // The keypad and the separate navigation keys share their low codes and differ only in the
    // extended flag: keypad 7 is 0x47 and Home is E | 0x47. Dropping the flag would merge the two
    // keys.
    switch (scancode) {
    case SDL_SCANCODE_ESCAPE: return PC_KEY_ESC;
    case SDL_SCANCODE_MINUS: return 0x0C;
    case SDL_SCANCODE_EQUALS: return 0x0D;
    case SDL_SCANCODE_BACKSPACE: return 0x0E;
    case SDL_SCANCODE_TAB: return 0x0F;
    case SDL_SCANCODE_LEFTBRACKET: return 0x1A;
    case SDL_SCANCODE_RIGHTBRACKET: return 0x1B;
    case SDL_SCANCODE_RETURN: return PC_KEY_ENTER;
    case SDL_SCANCODE_LCTRL: return PC_KEY_LCTRL;
    case SDL_SCANCODE_SEMICOLON: return 0x27;
    case SDL_SCANCODE_APOSTROPHE: return 0x28;
    case SDL_SCANCODE_GRAVE: return 0x29;
    case SDL_SCANCODE_LSHIFT: return PC_KEY_LSHIFT;
    // Two SDL positions fold into one PC key here, so the simulated keyboard can't tell them
    // apart.
    case SDL_SCANCODE_BACKSLASH:
    case SDL_SCANCODE_NONUSHASH: return 0x2B;  // the key left of Enter (ISO: # ')
    case SDL_SCANCODE_COMMA: return 0x33;
    case SDL_SCANCODE_PERIOD: return 0x34;
    case SDL_SCANCODE_SLASH: return 0x35;
    case SDL_SCANCODE_RSHIFT: return PC_KEY_RSHIFT;
    case SDL_SCANCODE_KP_MULTIPLY: return 0x37;
    case SDL_SCANCODE_LALT: return PC_KEY_LALT;
    case SDL_SCANCODE_SPACE: return PC_KEY_SPACE;
    case SDL_SCANCODE_CAPSLOCK: return PC_KEY_CAPSLOCK;
    case SDL_SCANCODE_NUMLOCKCLEAR: return PC_KEY_NUMLOCK;
    case SDL_SCANCODE_SCROLLLOCK: return 0x46;
    case SDL_SCANCODE_KP_7: return 0x47;
    case SDL_SCANCODE_KP_8: return 0x48;
    case SDL_SCANCODE_KP_9: return 0x49;
    case SDL_SCANCODE_KP_MINUS: return 0x4A;
    case SDL_SCANCODE_KP_4: return 0x4B;
    case SDL_SCANCODE_KP_5: return 0x4C;
    case SDL_SCANCODE_KP_6: return 0x4D;
    case SDL_SCANCODE_KP_PLUS: return 0x4E;
    case SDL_SCANCODE_KP_1: return 0x4F;
    case SDL_SCANCODE_KP_2: return 0x50;
    case SDL_SCANCODE_KP_3: return 0x51;
    case SDL_SCANCODE_KP_0: return 0x52;
    case SDL_SCANCODE_KP_PERIOD: return 0x53;
    case SDL_SCANCODE_NONUSBACKSLASH: return 0x56;  // the 102nd key (ISO: < >)
    case SDL_SCANCODE_F11: return 0x57;
    case SDL_SCANCODE_F12: return 0x58;
    case SDL_SCANCODE_KP_ENTER: return E | 0x1C;
    case SDL_SCANCODE_RCTRL: return PC_KEY_RCTRL;
    case SDL_SCANCODE_KP_DIVIDE: return PC_KEY_KPSLASH;
    case SDL_SCANCODE_PRINTSCREEN: return PC_KEY_PRINTSCREEN;
    case SDL_SCANCODE_RALT: return PC_KEY_RALT;
    case SDL_SCANCODE_HOME: return E | 0x47;
    case SDL_SCANCODE_UP: return E | 0x48;
    case SDL_SCANCODE_PAGEUP: return E | 0x49;
    case SDL_SCANCODE_LEFT: return E | 0x4B;
    case SDL_SCANCODE_RIGHT: return E | 0x4D;
    case SDL_SCANCODE_END: return E | 0x4F;
    case SDL_SCANCODE_DOWN: return E | 0x50;
    case SDL_SCANCODE_PAGEDOWN: return E | 0x51;
    case SDL_SCANCODE_INSERT: return E | 0x52;
    case SDL_SCANCODE_DELETE: return E | 0x53;
    case SDL_SCANCODE_LGUI: return E | 0x5B;
    case SDL_SCANCODE_RGUI: return E | 0x5C;
    case SDL_SCANCODE_APPLICATION: return E | 0x5D;
    case SDL_SCANCODE_PAUSE: return PC_KEY_PAUSE;
    default: return PC_KEY_NONE;
    }
}

// The sink list keeps the bare pointer, so the machine must live as long as events are dispatched.
// Call this once per machine: the list doesn't look for duplicates, and a second entry would
// deliver each event twice.
void connect_window_keyboard(Machine& machine) { add_sdl_event_sink(on_event, &machine); }

}  // namespace vintrel::pc
