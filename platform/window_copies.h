// Windows onto video memory kept as copies, for hosts that cannot map the
// same memory twice (the browser build's PhysicalMemory): each shown window
// holds a copy of its 64 KB of video memory, written back (store) and
// refreshed (load) when told, and written back before it shows another part.
// Only the bytes written through a window since it was loaded go back (each
// window keeps what it last loaded to tell them): video memory written
// meanwhile some other way (the linear frame buffer, a device) keeps the
// rest. Safe to use from several threads (the browser host renders frames
// on a thread of its own).
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

namespace vintrel::pc {

class WindowCopies {
public:
    static constexpr int WINDOWS = 2;
    static constexpr uint32_t BYTES = 0x10000;
    // Where windows may start in video memory.
    static constexpr uint32_t GRANULE = 4096;

    // `vram` holds `vram_size` bytes and BYTES more, so that a window near
    // the end is whole.
    WindowCopies(uint8_t* vram, uint32_t vram_size) : vram_(vram), vram_size_(vram_size) {}
    WindowCopies(const WindowCopies&) = delete;
    WindowCopies& operator=(const WindowCopies&) = delete;
    // Where video memory is, once it is allocated (before any window shows).
    void set_video_memory(uint8_t* vram, uint32_t vram_size) {
        vram_ = vram;
        vram_size_ = vram_size;
    }

    // Window `w` (at host address `at`, BYTES long) shows video memory from
    // `offset`: every window is stored first, then w is loaded. False, and
    // nothing changes, for an offset outside video memory or between
    // granules. A window that is not `writable` is never stored.
    bool show(int w, uint8_t* at, uint32_t offset, bool writable);
    // Window `w` no longer shows video memory (stored first); its memory is
    // the caller's again.
    void hide(int w);
    bool shown(int w) const {
        std::lock_guard<std::mutex> lock(mutex_);
        return windows_[w].at != nullptr;
    }
    uint32_t offset(int w) const {
        std::lock_guard<std::mutex> lock(mutex_);
        return windows_[w].offset;
    }

    // Video memory takes what was written through the windows, in window
    // order (the later window's bytes win where two write the same byte).
    void store();
    // The windows take what video memory holds.
    void load();

private:
    struct Window {
        uint8_t* at = nullptr;
        uint32_t offset = 0;
        bool writable = true;
        std::vector<uint8_t> loaded;  // the window's bytes as last loaded or stored
    };
    void store_locked();
    void store(Window& window);
    void load(Window& window);
    mutable std::mutex mutex_;
    uint8_t* vram_;
    uint32_t vram_size_;
    Window windows_[WINDOWS];
};

}  // namespace vintrel::pc
