// Windows onto video memory kept as copies.
#include "platform/window_copies.h"

#include <cstring>

namespace vintrel::pc {

namespace {

// Compared a chunk at a time: most of a window is unchanged.
constexpr uint32_t CHUNK = 64;

}  // namespace

bool WindowCopies::show(int w, uint8_t* at, uint32_t offset, bool writable) {
    if (w < 0 || w >= WINDOWS || !at || offset >= vram_size_ || offset % GRANULE != 0) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    // Writes made at the old offset must go back before the offset changes. Storing the other
    // window too lets an overlapping load below see its writes.
    store_locked();
    Window& window = windows_[w];
    window.at = at;
    window.offset = offset;
    window.writable = writable;
    // load copies into this buffer, so it must have its full size first.
    window.loaded.resize(BYTES);
    load(window);
    return true;
}

void WindowCopies::hide(int w) {
    if (w < 0 || w >= WINDOWS) return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (!windows_[w].at) return;
    // Must precede clearing the address, since store skips a window without one.
    store_locked();
    windows_[w].at = nullptr;
}

void WindowCopies::store(Window& window) {
    if (!window.at || !window.writable) return;
    uint8_t* vram = vram_ + window.offset;
    uint8_t* loaded = window.loaded.data();
    for (uint32_t base = 0; base < BYTES; base += CHUNK) {
        if (std::memcmp(window.at + base, loaded + base, CHUNK) == 0) continue;
        for (uint32_t o = base; o < base + CHUNK; ++o) {
            if (window.at[o] == loaded[o]) continue;
            // Updating `loaded` as well keeps a later store from writing the same byte again over
            // newer video memory.
            vram[o] = loaded[o] = window.at[o];
        }
    }
}

void WindowCopies::load(Window& window) {
    if (!window.at) return;
    std::memcpy(window.at, vram_ + window.offset, BYTES);
    // Both copies must now be equal, or the next store would take the difference for a write.
    // Writes not yet stored are lost by a load.
    std::memcpy(window.loaded.data(), window.at, BYTES);
}

// The caller holds mutex_. It is not recursive, so show and hide must call this and not the public
// store, which would lock it again.
void WindowCopies::store_locked() {
    for (Window& window : windows_) store(window);
}

void WindowCopies::store() {
    std::lock_guard<std::mutex> lock(mutex_);
    store_locked();
}

void WindowCopies::load() {
    std::lock_guard<std::mutex> lock(mutex_);
    for (Window& window : windows_) load(window);
}

}  // namespace vintrel::pc
