// The VGA register file, its input status timing and the plane-aware memory
// accessor (ports 0x3B0-0x3DF).
#include "platform/vga.h"

#include <sched.h>

#include <algorithm>
#include <cstring>

#include "platform/machine.h"

namespace vintrel::pc {

namespace {

// The dot clocks misc output bits 2-3 select: the VGA's two crystals, then
// the two extra clocks of the SVGA card (its 800x600 modes run at 36 MHz).
constexpr uint64_t DOT_CLOCKS[4] = {25175000, 28322000, 36000000, 40000000};
constexpr uint8_t ATTR_LAST = 0x14;
constexpr uint32_t PLANAR_VRAM = 4 * VGA_PLANE_BYTES;

uint32_t with_overflow(uint8_t low, uint8_t overflow, int bit8, int bit9) {
    return low | (((overflow >> bit8) & 1u) << 8) | (((overflow >> bit9) & 1u) << 9);
}

uint8_t rotate_right(uint8_t value, int count) {
    count &= 7;
    return count ? uint8_t((value >> count) | (value << (8 - count))) : value;
}

}  // namespace

VgaTiming vga_timing(const VgaRegisters& r) {
    VgaTiming t{};
    uint64_t clock = DOT_CLOCKS[(r.misc >> 2) & 3];
    if (r.seq[1] & 0x08) clock /= 2;
    t.dot_clock_hz = clock;
    t.char_width = (r.seq[1] & 0x01) ? 8 : 9;
    t.h_total = (uint32_t(r.crtc[0x00]) + 5) * t.char_width;
    t.h_display = (uint32_t(r.crtc[0x01]) + 1) * t.char_width;
    // Blanking that starts before display end cuts the picture there.
    t.h_visible = std::clamp<uint32_t>(r.crtc[0x02], 1, r.crtc[0x01] + 1u) * t.char_width;
    const uint8_t overflow = r.crtc[0x07];
    t.v_total = with_overflow(r.crtc[0x06], overflow, 0, 5) + 2;
    t.v_display = with_overflow(r.crtc[0x12], overflow, 1, 6) + 1;
    const uint32_t v_blank_start = r.crtc[0x15] | ((overflow >> 3) & 1u) << 8 | ((r.crtc[0x09] >> 5) & 1u) << 9;
    t.v_visible = std::clamp<uint32_t>(v_blank_start, 1, t.v_display);
    t.v_retrace_start = with_overflow(r.crtc[0x10], overflow, 2, 7);
    // The end register holds the low four bits of the first line after the
    // retrace; a match of zero distance means sixteen lines.
    uint32_t length = (uint32_t(r.crtc[0x11]) - t.v_retrace_start) & 0x0F;
    t.v_retrace_end = t.v_retrace_start + (length ? length : 16);
    return t;
}

namespace {

// Vertical retrace starts at or before clock `ticks` since time zero.
uint64_t retraces_begun(const VgaTiming& t, uint64_t ticks) {
    const uint64_t frame_dots = uint64_t(t.h_total) * t.v_total;
    const uint64_t retrace_dot = uint64_t(t.v_retrace_start) * t.h_total;
    const uint64_t dots = uint64_t((unsigned __int128)ticks * t.dot_clock_hz / PIT_HZ);
    return dots < retrace_dot ? 0 : (dots - retrace_dot) / frame_dots + 1;
}

uint16_t start_register(const VgaRegisters& r) { return uint16_t(r.crtc[0x0C] << 8 | r.crtc[0x0D]); }

}  // namespace

uint64_t vga_retraces_begun(const VgaRegisters& regs, uint64_t now) { return retraces_begun(vga_timing(regs), now); }

uint64_t vga_next_retrace(const VgaRegisters& regs, uint64_t now) {
    const VgaTiming t = vga_timing(regs);
    const uint64_t frame_dots = uint64_t(t.h_total) * t.v_total;
    if (frame_dots == 0 || t.dot_clock_hz == 0) return now;
    const uint64_t retrace_dot = uint64_t(t.v_retrace_start) * t.h_total;
    const unsigned __int128 dot = retrace_dot + (unsigned __int128)retraces_begun(t, now) * frame_dots;
    // Rounded up, so that the retrace has begun at the tick returned.
    return uint64_t((dot * PIT_HZ + t.dot_clock_hz - 1) / t.dot_clock_hz);
}

uint32_t svga_displayed_start(const VgaRegisters& regs, uint64_t now) {
    const SvgaState& s = regs.svga;
    if (s.scheduled_pending && now >= s.scheduled_at &&
        vga_retraces_begun(regs, now) > vga_retraces_begun(regs, s.scheduled_at))
        return s.scheduled_start;
    return s.start;
}

uint16_t vga_displayed_start(const VgaRegisters& regs, uint64_t now) {
    if (!regs.start_pending) return start_register(regs);
    const VgaTiming t = vga_timing(regs);
    if (now >= regs.start_written_at && retraces_begun(t, now) > retraces_begun(t, regs.start_written_at))
        return start_register(regs);
    return regs.shown_start;
}

double VgaTiming::refresh_hz() const { return double(dot_clock_hz) / (double(h_total) * double(v_total)); }

uint64_t vga_next_frame_start(const VgaRegisters& regs, uint64_t now) {
    const VgaTiming t = vga_timing(regs);
    const uint64_t frame_dots = uint64_t(t.h_total) * t.v_total;
    if (frame_dots == 0 || t.dot_clock_hz == 0) return now;
    const uint64_t dots = uint64_t((unsigned __int128)now * t.dot_clock_hz / PIT_HZ);
    const unsigned __int128 next_dots = (unsigned __int128)(dots / frame_dots + 1) * frame_dots;
    // Round up so that the tick returned lies inside the new frame.
    return uint64_t((next_dots * PIT_HZ + t.dot_clock_hz - 1) / t.dot_clock_hz);
}

double VgaTiming::frame_ticks() const { return double(h_total) * double(v_total) * double(PIT_HZ) / double(dot_clock_hz); }

Vga::Vga(Machine& machine)
    : machine_(machine), vram_(machine.memory().vram()), vram_size_(machine.memory().vram_size()) {
    PortHandlers h;
    h.device = this;
    h.read8 = &Vga::read_thunk;
    h.write8 = &Vga::write_thunk;
    h.write16 = &Vga::write16_thunk;
    machine_.bus().map(0x3B0, 0x3DF, h);
    // Until the BIOS sets a mode: a colour card with chain-4 off, sequencer
    // and graphics controller at their reset values.
    regs_.seq[0] = 0x03;
    regs_.seq[2] = 0x0F;
    regs_.gc[8] = 0xFF;
    regs_.gc[7] = 0x0F;
    regs_.attr_index = 0x20;
}

Vga::~Vga() { machine_.bus().unmap(0x3B0, 0x3DF); }


VgaRegisters Vga::snapshot() const {
    VgaRegisters copy;
    for (int attempt = 0;; ++attempt) {
        uint64_t before = version_.load(std::memory_order_acquire);
        std::memcpy(static_cast<void*>(&copy), &regs_, sizeof copy);
        std::atomic_thread_fence(std::memory_order_acquire);
        uint64_t after = version_.load(std::memory_order_relaxed);
        // A writer stuck half way (preempted by its own interrupt handler)
        // leaves at worst one torn register; don't spin for ever on it.
        if ((before == after && (before & 1) == 0) || attempt > 10000) return copy;
        if (attempt > 100) sched_yield();
    }
}

uint8_t Vga::read_thunk(void* self, uint16_t port) { return static_cast<Vga*>(self)->read_port(port); }

void Vga::write_thunk(void* self, uint16_t port, uint8_t value) {
    auto* vga = static_cast<Vga*>(self);
    // Odd while a change is in progress, so snapshots retry.
    vga->begin_change();
    vga->write_port(port, value);
    vga->changed();
}

void Vga::write16_thunk(void* self, uint16_t port, uint16_t value) {
    auto* vga = static_cast<Vga*>(self);
    vga->begin_change();
    vga->write_port(port, uint8_t(value));
    vga->write_port(uint16_t(port + 1), uint8_t(value >> 8));
    vga->changed();
}

uint8_t Vga::input_status() const {
    const VgaTiming t = vga_timing(regs_);
    const uint64_t frame_dots = uint64_t(t.h_total) * t.v_total;
    const uint64_t dots = uint64_t((unsigned __int128)machine_.clock().now() * t.dot_clock_hz / PIT_HZ);
    const uint64_t position = dots % frame_dots;
    const uint32_t line = uint32_t(position / t.h_total);
    const uint32_t column = uint32_t(position % t.h_total);
    uint8_t status = 0;
    if (line >= t.v_display || column >= t.h_display) status |= 0x01;
    if (line >= t.v_retrace_start && line < t.v_retrace_end) status |= 0x08;
    // The retrace may wrap past the frame's last line.
    if (t.v_retrace_end > t.v_total && line < t.v_retrace_end - t.v_total) status |= 0x08;
    return status;
}

uint8_t Vga::read_port(uint16_t port) {
    const bool colour = (regs_.misc & 1) != 0;
    const uint16_t crtc_base = colour ? 0x3D4 : 0x3B4;
    if (port == crtc_base) return regs_.crtc_index;
    if (port == crtc_base + 1) return regs_.crtc[regs_.crtc_index & (VGA_CRTC_REGS - 1)];
    if (port == crtc_base + 6) {
        // Reading input status resets the attribute flip-flop to "index".
        if (regs_.attr_data_next) {
            begin_change();
            regs_.attr_data_next = false;
            changed();
        }
        return input_status();
    }
    switch (port) {
    case 0x3C0: return regs_.attr_index;
    case 0x3C1: {
        uint8_t index = regs_.attr_index & 0x1F;
        return index <= ATTR_LAST ? regs_.attr[index] : 0x00;
    }
    case 0x3C2: return 0x10;  // input status 0: switch sense (colour monitor)
    case 0x3C4: return regs_.seq_index;
    case 0x3C5: return regs_.seq[regs_.seq_index & (VGA_SEQ_REGS - 1)];
    case 0x3C6: return regs_.dac_mask;
    case 0x3C7: return regs_.dac_last_was_read ? 0x03 : 0x00;
    case 0x3C8: return regs_.dac_write_index;
    case 0x3C9: {
        begin_change();
        uint8_t value = read_dac_data();
        changed();
        return value;
    }
    case 0x3CA: return regs_.feature;
    case 0x3CC: return regs_.misc;
    case 0x3CE: return regs_.gc_index;
    case 0x3CF: return regs_.gc[regs_.gc_index & (VGA_GC_REGS - 1)];
    default: return 0xFF;
    }
}

void Vga::write_port(uint16_t port, uint8_t value) {
    const bool colour = (regs_.misc & 1) != 0;
    const uint16_t crtc_base = colour ? 0x3D4 : 0x3B4;
    if (port == crtc_base) {
        regs_.crtc_index = value;
        return;
    }
    if (port == crtc_base + 1) {
        write_crtc(regs_.crtc_index, value);
        return;
    }
    if (port == crtc_base + 6) {
        regs_.feature = value;
        return;
    }
    switch (port) {
    case 0x3C0: write_attr(value); break;
    case 0x3C2: regs_.misc = value; break;
    case 0x3C4: regs_.seq_index = value; break;
    case 0x3C5:
        regs_.seq[regs_.seq_index & (VGA_SEQ_REGS - 1)] = value;
        if ((regs_.seq_index & (VGA_SEQ_REGS - 1)) == 4) update_window();
        break;
    case 0x3C6: regs_.dac_mask = value; break;
    case 0x3C7:
        regs_.dac_read_index = value;
        regs_.dac_read_component = 0;
        regs_.dac_last_was_read = true;
        break;
    case 0x3C8:
        regs_.dac_write_index = value;
        regs_.dac_write_component = 0;
        regs_.dac_last_was_read = false;
        break;
    case 0x3C9: write_dac_data(value); break;
    case 0x3CE: regs_.gc_index = value; break;
    case 0x3CF:
        regs_.gc[regs_.gc_index & (VGA_GC_REGS - 1)] = value;
        if ((regs_.gc_index & (VGA_GC_REGS - 1)) == 6) update_window();
        break;
    default: break;
    }
}

void Vga::write_crtc(uint8_t index, uint8_t value) {
    index &= VGA_CRTC_REGS - 1;
    // Register 0x11 bit 7 protects 0x00-0x07, except the line compare bit 8
    // in the overflow register.
    if ((regs_.crtc[0x11] & 0x80) && index <= 0x07) {
        if (index == 0x07) regs_.crtc[0x07] = uint8_t((regs_.crtc[0x07] & ~0x10) | (value & 0x10));
        return;
    }
    // The SVGA engine takes its pitch from the offset register in units of
    // eight bytes once it is written.
    if (index == 0x13 && regs_.svga.active) regs_.svga.pitch = uint32_t(value) * 8;
    if (index == 0x0C || index == 0x0D) {
        const uint64_t now = machine_.clock().now();
        regs_.shown_start = vga_displayed_start(regs_, now);
        regs_.start_pending = true;
        regs_.start_written_at = now;
    }
    regs_.crtc[index] = value;
}

void Vga::write_attr(uint8_t value) {
    if (!regs_.attr_data_next) {
        regs_.attr_index = value & 0x3F;
        regs_.attr_data_next = true;
        return;
    }
    uint8_t index = regs_.attr_index & 0x1F;
    if (index <= ATTR_LAST) regs_.attr[index] = value;
    regs_.attr_data_next = false;
}

void Vga::write_dac_data(uint8_t value) {
    regs_.dac_pending[regs_.dac_write_component] = value & 0x3F;
    if (++regs_.dac_write_component == 3) {
        regs_.dac[regs_.dac_write_index] = DacEntry{regs_.dac_pending[0], regs_.dac_pending[1], regs_.dac_pending[2]};
        ++regs_.dac_write_index;
        regs_.dac_write_component = 0;
    }
}

uint8_t Vga::read_dac_data() {
    const DacEntry& e = regs_.dac[regs_.dac_read_index];
    const uint8_t components[3] = {e.r, e.g, e.b};
    uint8_t value = components[regs_.dac_read_component];
    if (++regs_.dac_read_component == 3) {
        ++regs_.dac_read_index;
        regs_.dac_read_component = 0;
    }
    return value;
}

void Vga::update_window() {
    // Chain-4 and text modes see linear memory; unchained graphics a shadow.
    const bool linear = chained() || !(regs_.gc[6] & 0x01);
    if (linear == window_linear_) return;
    PhysicalMemory& memory = machine_.memory();
    if (linear) {
        memory.map_window(0);
    } else {
        memory.map_window_shadow();
        shadow_generation_.fetch_add(1, std::memory_order_release);
    }
    window_linear_ = linear;
}

void Vga::merge_shadow(uint8_t map_mask) {
    PhysicalMemory& memory = machine_.memory();
    if (!memory.window_is_shadow() || vram_size() < PLANAR_VRAM) return;
    std::lock_guard<std::mutex> lock(merge_mutex_);
    const uint64_t generation = shadow_generation_.load(std::memory_order_acquire);
    if (shadow_seen_.size() != WINDOW_BYTES || generation != merged_generation_) {
        // A new shadow starts out zero-filled.
        shadow_seen_.assign(WINDOW_BYTES, 0);
        merged_generation_ = generation;
    }
    const uint8_t* shadow = memory.window();
    uint8_t* seen = shadow_seen_.data();
    uint8_t* planes = vram();
    map_mask &= 0x0F;
    constexpr uint32_t CHUNK = 64;
    for (uint32_t base = 0; base < WINDOW_BYTES; base += CHUNK) {
        if (std::memcmp(shadow + base, seen + base, CHUNK) == 0) continue;
        for (uint32_t o = base; o < base + CHUNK; ++o) {
            const uint8_t value = shadow[o];
            if (value == seen[o]) continue;
            seen[o] = value;
            for (int p = 0; p < 4; ++p)
                if (map_mask & (1 << p)) planes[4 * o + p] = value;
        }
    }
}

void Vga::load_mode(const VgaModeRegisters& mode) {
    begin_change();
    regs_.misc = mode.misc;
    std::memset(regs_.seq, 0, sizeof regs_.seq);
    std::memset(regs_.crtc, 0, sizeof regs_.crtc);
    std::memset(regs_.gc, 0, sizeof regs_.gc);
    std::memset(regs_.attr, 0, sizeof regs_.attr);
    std::memcpy(regs_.seq, mode.seq, sizeof mode.seq);
    std::memcpy(regs_.crtc, mode.crtc, sizeof mode.crtc);
    std::memcpy(regs_.gc, mode.gc, sizeof mode.gc);
    std::memcpy(regs_.attr, mode.attr, sizeof mode.attr);
    regs_.attr_index = 0x20;  // display on
    regs_.attr_data_next = false;
    regs_.start_pending = false;
    regs_.dac_mask = 0xFF;
    regs_.svga_pixel_per_dot = mode.svga_pixel_per_dot;
    regs_.svga = SvgaState{};
    latch_ = 0;
    update_window();
    changed();
}

void Vga::set_svga(const SvgaState& svga) {
    begin_change();
    regs_.svga = svga;
    changed();
}

void Vga::set_dac_entry(int index, DacEntry entry) {
    begin_change();
    regs_.dac[index & 0xFF] = DacEntry{uint8_t(entry.r & 0x3F), uint8_t(entry.g & 0x3F), uint8_t(entry.b & 0x3F)};
    changed();
}

void Vga::planar_write8(uint32_t offset, uint8_t value) {
    if (vram_size() < PLANAR_VRAM) return;
    uint8_t* cell = vram() + 4 * (offset & (VGA_PLANE_BYTES - 1));
    const uint8_t map_mask = regs_.seq[2] & 0x0F;
    const uint8_t mode = regs_.gc[5] & 0x03;
    if (mode == 1) {
        for (int p = 0; p < 4; ++p)
            if (map_mask & (1 << p)) cell[p] = uint8_t(latch_ >> (8 * p));
        return;
    }
    const uint8_t set_reset = regs_.gc[0], enable_set_reset = regs_.gc[1];
    const uint8_t rotated = rotate_right(value, regs_.gc[3] & 7);
    const int function = (regs_.gc[3] >> 3) & 3;
    uint8_t bit_mask = regs_.gc[8];
    if (mode == 3) bit_mask &= rotated;
    for (int p = 0; p < 4; ++p) {
        if (!(map_mask & (1 << p))) continue;
        const uint8_t latch = uint8_t(latch_ >> (8 * p));
        uint8_t data;
        if (mode == 0) data = (enable_set_reset & (1 << p)) ? ((set_reset & (1 << p)) ? 0xFF : 0x00) : rotated;
        else if (mode == 2) data = (value & (1 << p)) ? 0xFF : 0x00;
        else data = (set_reset & (1 << p)) ? 0xFF : 0x00;
        switch (function) {
        case 1: data &= latch; break;
        case 2: data |= latch; break;
        case 3: data ^= latch; break;
        default: break;
        }
        cell[p] = uint8_t((data & bit_mask) | (latch & ~bit_mask));
    }
}

uint8_t Vga::planar_read8(uint32_t offset) {
    if (vram_size() < PLANAR_VRAM) return 0xFF;
    const uint8_t* cell = vram() + 4 * (offset & (VGA_PLANE_BYTES - 1));
    latch_ = uint32_t(cell[0]) | uint32_t(cell[1]) << 8 | uint32_t(cell[2]) << 16 | uint32_t(cell[3]) << 24;
    if (regs_.gc[5] & 0x08) {
        // Read mode 1: bits where every cared-for plane matches the colour.
        uint8_t result = 0xFF;
        for (int p = 0; p < 4; ++p) {
            if (!(regs_.gc[7] & (1 << p))) continue;
            const uint8_t want = (regs_.gc[2] & (1 << p)) ? 0xFF : 0x00;
            result &= uint8_t(~(cell[p] ^ want));
        }
        return result;
    }
    return cell[regs_.gc[4] & 3];
}

namespace {

// dst[4k] = src[4k] for k < count (zero bytes of src passed over when
// asked), sixteen bytes at a time: both sides are read, merged and stored
// whole, so the bytes between stay as they were. A cell of one plane and a
// source pixel of one pass both lie every fourth byte.
template <bool SkipZero>
void copy_every_fourth(uint8_t* dst, const uint8_t* src, uint32_t count) {
    // A typedef: clang drops an alignment below the natural one given in a
    // `using` declaration.
    typedef uint8_t V __attribute__((vector_size(16), may_alias, aligned(1)));
    const V lanes = {0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF, 0, 0, 0};
    uint32_t k = 0;
    // A block reads and writes 15 bytes past its fourth item: only while a
    // fifth item follows do they lie inside both runs.
    for (; k + 5 <= count; k += 4) {
        const V s = *reinterpret_cast<const V*>(src + 4 * k);
        const V d = *reinterpret_cast<const V*>(dst + 4 * k);
        V take = lanes;
        if constexpr (SkipZero) take &= V(s != 0);
        *reinterpret_cast<V*>(dst + 4 * k) = (d & ~take) | (s & take);
    }
    for (; k < count; ++k)
        if (!SkipZero || src[4 * k]) dst[4 * k] = src[4 * k];
}

// Stores of `count` source bytes (every `step`-th) into plane cells from
// `cells`, in the planes of `mask`; zero bytes skipped when asked.
template <bool SkipZero>
void store_cells(uint8_t* cells, uint8_t mask, const uint8_t* source, uint32_t count, uint32_t step) {
    if (mask == 0x0F) {
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t v = source[i * step];
            if (SkipZero && v == 0) continue;
            const uint32_t four = v * 0x01010101u;
            std::memcpy(cells + 4 * i, &four, 4);
        }
        return;
    }
    for (int p = 0; p < 4; ++p) {
        if (!(mask & (1 << p))) continue;
        uint8_t* plane = cells + p;
        if (step == 4) {
            copy_every_fourth<SkipZero>(plane, source, count);
            continue;
        }
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t v = source[i * step];
            if (SkipZero && v == 0) continue;
            plane[4 * i] = v;
        }
    }
}

}  // namespace

void Vga::planar_fill(uint32_t offset, uint8_t value, uint32_t count) {
    offset &= VGA_PLANE_BYTES - 1;
    if (vram_size() < PLANAR_VRAM || !plain_writes() || offset + count > VGA_PLANE_BYTES) {
        for (uint32_t i = 0; i < count; ++i) planar_write8(offset + i, value);
        return;
    }
    const uint8_t mask = regs_.seq[2] & 0x0F;
    uint8_t* cells = vram() + 4 * offset;
    if (mask == 0x0F) {
        std::memset(cells, value, size_t(count) * 4);
        return;
    }
    store_cells<false>(cells, mask, &value, count, 0);
}

void Vga::planar_store(uint32_t offset, const uint8_t* source, uint32_t count, uint32_t step, bool skip_zero) {
    offset &= VGA_PLANE_BYTES - 1;
    if (vram_size() < PLANAR_VRAM || !plain_writes() || offset + count > VGA_PLANE_BYTES) {
        for (uint32_t i = 0; i < count; ++i)
            if (!skip_zero || source[i * step]) planar_write8(offset + i, source[i * step]);
        return;
    }
    const uint8_t mask = regs_.seq[2] & 0x0F;
    uint8_t* cells = vram() + 4 * offset;
    if (skip_zero) store_cells<true>(cells, mask, source, count, step);
    else store_cells<false>(cells, mask, source, count, step);
}

void Vga::planar_load(uint8_t* dest, uint32_t step, uint32_t offset, uint32_t count) {
    offset &= VGA_PLANE_BYTES - 1;
    if (count == 0) return;
    if (vram_size() < PLANAR_VRAM || (regs_.gc[5] & 0x08) || offset + count > VGA_PLANE_BYTES) {
        for (uint32_t i = 0; i < count; ++i) dest[i * step] = planar_read8(offset + i);
        return;
    }
    const uint8_t* plane = vram() + 4 * offset + (regs_.gc[4] & 3);
    if (step == 4) copy_every_fourth<false>(dest, plane, count);
    else for (uint32_t i = 0; i < count; ++i) dest[i * step] = plane[4 * i];
    // The latches hold the last byte read.
    std::memcpy(&latch_, vram() + 4 * (offset + count - 1), 4);
}

void Vga::planar_move(uint32_t dest, uint32_t source, uint32_t count) {
    dest &= VGA_PLANE_BYTES - 1;
    source &= VGA_PLANE_BYTES - 1;
    if (count == 0) return;
    const bool in_range = vram_size() >= PLANAR_VRAM && dest + count <= VGA_PLANE_BYTES &&
                          source + count <= VGA_PLANE_BYTES;
    // Forward byte order is a block move unless the destination starts
    // inside the source, behind its start.
    const bool block = in_range && !(dest > source && dest < source + count);
    const uint8_t mask = regs_.seq[2] & 0x0F;
    if (block && (regs_.gc[5] & 0x03) == 1 && mask == 0x0F) {
        std::memmove(vram() + 4 * dest, vram() + 4 * source, size_t(count) * 4);
        std::memcpy(&latch_, vram() + 4 * (dest + count - 1), 4);
        return;
    }
    for (uint32_t i = 0; i < count; ++i) planar_write8(dest + i, planar_read8(source + i));
}

}  // namespace vintrel::pc
