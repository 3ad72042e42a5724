// The VGA: miscellaneous output (0x3C2 write, 0x3CC read), sequencer
// (0x3C4/0x3C5), CRT controller (0x3D4/0x3D5, or 0x3B4/0x3B5 when misc bit 0
// is clear), graphics controller (0x3CE/0x3CF), attribute controller (0x3C0
// index/data flip-flop, 0x3C1 read), DAC (0x3C6 mask, 0x3C7 read index and
// state, 0x3C8 write index, 0x3C9 data), input status 1 (0x3DA or 0x3BA) with
// display-enable and vertical-retrace bits timed from the programmed CRTC
// values against the machine clock, and the video memory behind the window
// at 0xA0000.
//
// Video memory is four planes interleaved: plane p, offset o is VRAM byte
// 4*o + p. Chain-4 is a packed identity mapping (CPU address A = VRAM byte
// A), so the window is a plain mapping of VRAM and mode 13h is pointer
// access. While chain-4 is off in a graphics mode the window shows a private
// shadow; CPU loads and stores there go through the planar_* accessors (the
// processor's video memory operations of the platform layer do so), which
// honour map mask, read map select, write modes and latches at each access.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace vintrel::pc {

class Machine;

inline constexpr int VGA_SEQ_REGS = 8;
inline constexpr int VGA_CRTC_REGS = 32;
inline constexpr int VGA_GC_REGS = 16;
inline constexpr int VGA_ATTR_REGS = 32;
// Plane bytes the VGA addresses: 64 KB per plane, 256 KB of VRAM.
inline constexpr uint32_t VGA_PLANE_BYTES = 0x10000;

struct DacEntry {
    uint8_t r, g, b;  // 6-bit values
    bool operator==(const DacEntry&) const = default;
};

// The SVGA engine behind the VESA BIOS's packed-pixel modes. While it is
// active and chain-4 is on, the display shows `width` x `height` pixels of
// `bits` each from video memory byte `start` on, `pitch` bytes per line; a
// write to CRTC 0x13 sets the pitch to its value x 8 bytes.
struct SvgaState {
    uint8_t active = 0;
    uint8_t bits = 8;  // 8 (through the DAC), 15, 16, 24 or 32
    uint16_t width = 0;
    uint16_t height = 0;
    uint32_t pitch = 0;
    uint32_t start = 0;
    // Field sizes and positions of red, green and blue (direct colour).
    uint8_t red_size = 0, red_position = 0;
    uint8_t green_size = 0, green_position = 0;
    uint8_t blue_size = 0, blue_position = 0;
    // A scheduled display start (triple buffering) replaces `start` at the
    // first vertical retrace that begins after `scheduled_at`.
    uint8_t scheduled_pending = 0;
    uint32_t scheduled_start = 0;
    uint64_t scheduled_at = 0;
};

// Everything that decides what the VGA scans out and how it times: plain
// bytes, copied whole by snapshot().
struct VgaRegisters {
    uint8_t misc = 0x67;
    uint8_t feature = 0;
    uint8_t seq_index = 0;
    uint8_t seq[VGA_SEQ_REGS] = {};
    uint8_t crtc_index = 0;
    uint8_t crtc[VGA_CRTC_REGS] = {};
    uint8_t gc_index = 0;
    uint8_t gc[VGA_GC_REGS] = {};
    uint8_t attr_index = 0;  // bits 0-4 index, bit 5 palette address source
    bool attr_data_next = false;
    uint8_t attr[VGA_ATTR_REGS] = {};
    uint8_t dac_mask = 0xFF;
    uint8_t dac_read_index = 0;
    uint8_t dac_read_component = 0;
    uint8_t dac_write_index = 0;
    uint8_t dac_write_component = 0;
    bool dac_last_was_read = false;
    uint8_t dac_pending[3] = {};
    DacEntry dac[256] = {};
    // The display latches the start address at the start of each vertical
    // retrace: until the first retrace after the last start write it still
    // shows `shown_start`.
    uint16_t shown_start = 0;
    bool start_pending = false;
    uint64_t start_written_at = 0;  // machine clock ticks
    // An SVGA extension the VESA BIOS sets for its packed 256-colour modes:
    // one 8-bit pixel per dot clock (a standard VGA needs two).
    uint8_t svga_pixel_per_dot = 0;
    SvgaState svga;
};

// The frame timing the registers program.
struct VgaTiming {
    uint64_t dot_clock_hz;
    uint32_t char_width;      // dots per character clock
    uint32_t h_total;         // dots per scan line
    uint32_t h_display;       // dots of display enable per scan line
    uint32_t h_visible;       // of those, dots before horizontal blanking starts
    uint32_t v_total;         // scan lines per frame
    uint32_t v_display;       // scan lines of display enable
    uint32_t v_visible;       // of those, lines before vertical blanking starts
    uint32_t v_retrace_start; // first retrace line
    uint32_t v_retrace_end;   // first line after the retrace
    double refresh_hz() const;
    double frame_ticks() const;  // machine clock ticks per frame
};
VgaTiming vga_timing(const VgaRegisters& regs);

// Vertical retraces begun from time zero up to clock `now`, and the tick at
// which the next one begins.
uint64_t vga_retraces_begun(const VgaRegisters& regs, uint64_t now);
uint64_t vga_next_retrace(const VgaRegisters& regs, uint64_t now);

// The SVGA display start the display shows at clock `now`: a scheduled one
// once a retrace has begun since it was scheduled.
uint32_t svga_displayed_start(const VgaRegisters& regs, uint64_t now);

// The start address the display shows at clock `now` (see shown_start).
uint16_t vga_displayed_start(const VgaRegisters& regs, uint64_t now);

// The machine clock tick at which the next frame's first displayed line
// begins, after `now`: the moment a whole frame has been scanned out and the
// vertical blank (with the retrace inside it) is over.
uint64_t vga_next_frame_start(const VgaRegisters& regs, uint64_t now);

// One mode's register state, as the video BIOS loads it.
struct VgaModeRegisters {
    uint8_t misc;
    uint8_t seq[5];
    uint8_t crtc[25];
    uint8_t gc[9];
    uint8_t attr[21];
    uint8_t svga_pixel_per_dot = 0;
};

class Vga {
public:
    explicit Vga(Machine& machine);
    ~Vga();
    Vga(const Vga&) = delete;
    Vga& operator=(const Vga&) = delete;

    // The registers as they are now (main thread, or tests).
    const VgaRegisters& registers() const { return regs_; }
    // A consistent copy, callable from any thread while the program runs.
    VgaRegisters snapshot() const;

    uint8_t misc_output() const { return regs_.misc; }
    uint16_t crtc_port() const { return (regs_.misc & 1) ? 0x3D4 : 0x3B4; }
    uint16_t status_port() const { return crtc_port() + 6; }
    DacEntry dac_entry(int index) const { return regs_.dac[index & 0xFF]; }
    uint8_t crtc(int index) const { return regs_.crtc[index & (VGA_CRTC_REGS - 1)]; }
    uint8_t seq(int index) const { return regs_.seq[index & (VGA_SEQ_REGS - 1)]; }
    uint8_t gc(int index) const { return regs_.gc[index & (VGA_GC_REGS - 1)]; }
    uint8_t attr(int index) const { return regs_.attr[index & (VGA_ATTR_REGS - 1)]; }

    // Chain-4 on (sequencer 0x04 bit 3): the window is linear VRAM.
    bool chained() const { return (regs_.seq[4] & 0x08) != 0; }

    // What the video BIOS does on a mode set (the SVGA engine goes off).
    void load_mode(const VgaModeRegisters& mode);
    // The VESA BIOS's part of its mode sets, display start and scheduled
    // flips (`svga` replaces the engine's whole state).
    void set_svga(const SvgaState& svga);
    const SvgaState& svga() const { return regs_.svga; }
    // Changes the engine's state in `change` as one register change.
    template <class F>
    void change_svga(F change) {
        begin_change();
        change(regs_.svga);
        changed();
    }
    void set_dac_entry(int index, DacEntry entry);

    // The input status register's value at the current clock (no side
    // effects; reading the port also resets the attribute flip-flop).
    uint8_t input_status() const;

    // Plane-aware access for unchained modes, at plane offset `offset`
    // (0..0xFFFF): writes honour the map mask and write modes 0 and 1
    // (latches); reads honour read map select and load the latches.
    void planar_write8(uint32_t offset, uint8_t value);
    uint8_t planar_read8(uint32_t offset);
    // Wider CPU stores: consecutive offsets, low byte first, in each plane.
    void planar_write16(uint32_t offset, uint16_t value) {
        planar_write8(offset, uint8_t(value));
        planar_write8(offset + 1, uint8_t(value >> 8));
    }
    void planar_write32(uint32_t offset, uint32_t value) {
        planar_write16(offset, uint16_t(value));
        planar_write16(offset + 2, uint16_t(value >> 16));
    }
    // `count` writes of `value` at consecutive offsets (a string store).
    void planar_fill(uint32_t offset, uint8_t value, uint32_t count);
    // `count` writes at consecutive offsets of the bytes source[0], [step],
    // [2 * step] ...; with `skip_zero` the zero bytes are not written (their
    // offsets are passed over).
    void planar_store(uint32_t offset, const uint8_t* source, uint32_t count, uint32_t step, bool skip_zero);
    // `count` reads at consecutive offsets into dest[0], [step], ...
    void planar_load(uint8_t* dest, uint32_t step, uint32_t offset, uint32_t count);
    // Each of `count` bytes read at source + i and written at dest + i, first
    // to last (a string move within video memory: in write mode 1 the
    // latches carry all four planes).
    void planar_move(uint32_t dest, uint32_t source, uint32_t count);
    uint32_t latches() const { return latch_; }

    // Video memory, mapped for the machine's whole life.
    uint8_t* vram() const { return vram_; }
    uint32_t vram_size() const { return vram_size_; }

    // Direct CPU stores into the unchained window land in the shadow; this
    // copies every shadow byte changed since the last merge into the planes
    // of `map_mask` (exact when the mask stays put, as in the 80x80 mode).
    // The renderer calls it before each frame; callable from any thread.
    void merge_shadow(uint8_t map_mask);

    // Port handlers (0x3B0-0x3DF).
    uint8_t read_port(uint16_t port);
    void write_port(uint16_t port, uint8_t value);

private:
    static uint8_t read_thunk(void* self, uint16_t port);
    static void write_thunk(void* self, uint16_t port, uint8_t value);
    // Index in the low byte to `port`, value in the high byte to port + 1.
    static void write16_thunk(void* self, uint16_t port, uint16_t value);

    // Around every change: the version is odd while one is in progress.
    // Only the main thread changes registers (interrupt handlers run there
    // too, never inside a port access), so plain stores with fences do.
    void begin_change() {
        version_.store(version_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_release);
    }
    void changed() {
        std::atomic_thread_fence(std::memory_order_release);
        version_.store(version_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    }
    void write_crtc(uint8_t index, uint8_t value);
    void write_attr(uint8_t value);
    void write_dac_data(uint8_t value);
    uint8_t read_dac_data();
    void update_window();
    // Write mode 0 with set/reset, rotate, function and bit mask neutral:
    // a store puts the CPU byte in every plane of the map mask.
    bool plain_writes() const {
        return (regs_.gc[5] & 0x03) == 0 && (regs_.gc[1] & 0x0F) == 0 && regs_.gc[3] == 0 && regs_.gc[8] == 0xFF;
    }

    Machine& machine_;
    uint8_t* vram_;
    uint32_t vram_size_;
    VgaRegisters regs_;
    // Bumped after every register change; snapshot() retries while it moves.
    std::atomic<uint64_t> version_{0};
    uint32_t latch_ = 0;
    bool window_linear_ = true;
    // Bumped whenever a fresh shadow is mapped, so merges start over.
    std::atomic<uint64_t> shadow_generation_{0};
    std::mutex merge_mutex_;
    uint64_t merged_generation_ = 0;
    std::vector<uint8_t> shadow_seen_;
};

}  // namespace vintrel::pc
