// Recognising the window's own keys among the keyboard events.
#include "host/host_keys.h"

#include <SDL.h>

namespace vintrel::pc {

namespace {

HostKey action_of(SDL_Scancode key) {
    switch (key) {
        case SDL_SCANCODE_S: return HostKey::Screenshot;
        case SDL_SCANCODE_Q: return HostKey::Quit;
        case SDL_SCANCODE_F: return HostKey::FullScreen;
        case SDL_SCANCODE_M: return HostKey::ReleaseMouse;
        default: return HostKey::None;
    }
}

}  // namespace

bool HostKeyFilter::take(const SDL_Event& event, HostKey* action) {
    *action = HostKey::None;
    if (event.type != SDL_KEYDOWN && event.type != SDL_KEYUP) return false;
    const SDL_Scancode key = event.key.keysym.scancode;
    // held_ has 8 words of 64 bits, so 512 is the first scancode without a bit; the unsigned cast
    // turns away negative values too.
    if (unsigned(key) >= 512) return false;
    uint64_t& word = held_[key / 64];
    const uint64_t bit = uint64_t(1) << (key % 64);
    if (event.type == SDL_KEYUP) {
        // The release is judged by the held bit and not by the modifiers, since Ctrl or Alt may be
        // let go before the letter.
        const bool ours = (word & bit) != 0;
        word &= ~bit;
        return ours;
    }
    if (word & bit) return true;  // a repeat of a held host key
    const Uint16 mod = event.key.keysym.mod;
    // Either Ctrl and either Alt will do, but Shift must be up; other combinations go on to the
    // PC.
    if (!(mod & KMOD_CTRL) || !(mod & KMOD_ALT) || (mod & KMOD_SHIFT)) return false;
    const HostKey found = action_of(key);
    if (found == HostKey::None) return false;
    word |= bit;
    *action = event.key.repeat ? HostKey::None : found;
    return true;
}

}  // namespace vintrel::pc
