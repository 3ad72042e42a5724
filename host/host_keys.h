// The window's own keys: Ctrl+Alt with a letter, taken by the window and
// never passed on to the simulated PC (whose programs use Ctrl+Alt only with
// the function keys, End and Del).
#pragma once

#include <cstdint>

union SDL_Event;

namespace vintrel::pc {

enum class HostKey { None, Screenshot, Quit, FullScreen, ReleaseMouse };

// What the window shows in its title about its keys.
inline constexpr const char* host_keys_help = "Ctrl+Alt+S screenshot, Ctrl+Alt+F full screen, Ctrl+Alt+M free the mouse, Ctrl+Alt+Q quit";

// Tells host keys from the keys meant for the PC. A host key's press gives
// its action; its repeats and its release give HostKey::None but are held
// back too, so that none of its events reaches the PC.
class HostKeyFilter {
public:
    // Whether the event belongs to a host key (and must not be passed on);
    // *action is what to do now.
    bool take(const SDL_Event& event, HostKey* action);

private:
    // SDL scancodes (below 512) of host keys being held.
    uint64_t held_[8] = {};
};

}  // namespace vintrel::pc
