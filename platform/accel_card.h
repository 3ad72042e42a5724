// The accelerator card: runs the entry points of its driver files (mode
// setting, display start with triple buffering, palette, banks, the hardware
// cursor, the direct-access protocol) and owns the 2D engine that draws into
// video memory. Its linear frame buffer appears at accel_image::LINEAR_PHYSICAL
// through a mapping of its own, so that a strict mode can take it away from
// the processor while the engine is busy and report any access made then.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/accel_engine.h"

namespace vintrel::pc {

class Machine;
struct Frame;

class AccelCard {
public:
    explicit AccelCard(Machine& machine);
    ~AccelCard();
    AccelCard(const AccelCard&) = delete;
    AccelCard& operator=(const AccelCard&) = delete;

    // Runs stub `function` of the image [image, image + size); args[0] is the
    // image address. Returns EAX.
    uint32_t call(int function, uint8_t* image, size_t size, const uintptr_t* args, int count);

    // ------------------------------------------------------ what is shown
    bool display_active() const { return mode_set_; }
    // The frame the card scans out: video memory from the display start with
    // the mode's line length and layout, the hardware cursor over it.
    void render(Frame& frame);

    // ------------------------------------------------------ strict mode
    // On: while the engine owns video memory (after DisableDirectAccess, until
    // WaitTillIdle or EnableDirectAccess) the processor's view of it is taken
    // away, and an access counts as a violation (reported on stderr).
    void set_strict(bool on);
    bool strict() const { return strict_; }
    unsigned violations() const { return violations_.load(); }
    bool engine_busy() const { return !direct_access_; }

    // Facts for tests.
    const AccelEngine& engine() const { return engine_; }
    struct CursorState {
        uint32_t xor_mask[32];
        uint32_t and_mask[32];
        int hot_x, hot_y;
        int x, y;
        uint8_t red, green, blue;
        bool shown;
    };
    const CursorState& cursor() const { return cursor_; }
    int display_x() const { return start_x_; }
    int display_y() const { return start_y_; }
    bool display_start_pending() const;
    uint8_t* linear_view() { return lfb_; }

    // Called from the fault handler.
    bool claim_fault(const void* address);

private:
    uint32_t get_mode_info(uint8_t* image, size_t size, int mode, uint8_t* info);
    uint32_t set_mode(uint8_t* image, size_t size, const uintptr_t* a);
    uint32_t init_driver(uint8_t* image, size_t size);
    uint32_t oem_ext(uint8_t* image, size_t size, uint32_t query);
    const uint8_t* find_mode(const uint8_t* image, size_t size, int number) const;
    void restore_text_mode();
    void set_display_start(int x, int y, bool wait);
    void set_direct_access(bool on);
    void protect(bool away);

    Machine& machine_;
    AccelEngine engine_;
    uint8_t* mmio_ = nullptr;  // the register area (nothing is decoded there)
    uint8_t* lfb_ = nullptr;   // the processor's view of video memory
    size_t lfb_bytes_ = 0;
    bool own_mapping_ = false;

    bool mode_set_ = false;
    bool linear_ = true;
    int width_ = 0, height_ = 0, depth_ = 8, pitch_ = 0;
    int start_x_ = 0, start_y_ = 0;
    uint64_t start_queued_at_ = 0;
    bool start_queued_ = false;
    CursorState cursor_{};

    bool strict_ = false;
    bool direct_access_ = true;
    bool protected_ = false;
    std::atomic<unsigned> violations_{0};
};

}  // namespace vintrel::pc
