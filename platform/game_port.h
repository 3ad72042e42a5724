// The game port, ports 0x200-0x207 (one register), with what is plugged into
// it: an analogue joystick, a Sidewinder or a GamePad Pro, or nothing.
//
// Analogue: a write starts the four one-shots; bit n (0-3) reads 1 while the
// one-shot of axis n runs, which is 24 + 1100 * position / 255 bus cycles
// for a position 0..255; an axis with nothing connected never clears its
// bit. Bits 4-7 are the button lines 1-4, 0 while pressed.
//
// Sidewinder: a write starts a packet unless one is being read; each read
// then gives the next sample: a sync of 15 samples with the clock (bit 4)
// set, one data sample per rising clock edge (bits 5-7 in three-bit mode,
// bit 5 in one-bit mode) and the clock clear for the rest. A pad's 16-bit
// word has its buttons and directions at bits 1-14 and bit 15 chosen to
// make its parity odd. Up to four pads, pad 0 sent first.
//
// GamePad Pro: the pads send all the time, clocked by the bus: pad 0 on
// bits 4 (clock) and 5 (data), pad 1 on bits 6 and 7. Each frame is a
// header of five 1 bits, two 0 bits, then word bits 14 down to 1 with a 0
// separator after every four, and one 0 bit; a bit is read at the falling
// clock edge. The lines of a missing pad stay 1.
#pragma once

#include <atomic>
#include <cstdint>

namespace vintrel::pc {

class Machine;

enum class GamePortDevice { None, Analogue, Sidewinder, GamepadPro };

class GamePort {
public:
    static constexpr int AXES = 4;
    static constexpr int MAX_PADS = 4;
    static constexpr uint64_t ONE_SHOT_BASE = 24;
    static constexpr uint64_t ONE_SHOT_RANGE = 1100;
    // Bus cycles each half of a GamePad Pro bit lasts.
    static constexpr uint64_t PAD_PHASE_CYCLES = 4;
    static constexpr int PAD_FRAME_BITS = 25;
    static constexpr int SIDEWINDER_SAMPLES = 200;

    // `connected_axes`: bit n set when axis n has a stick behind it
    // (analogue); `pads`: how many digital pads.
    GamePort(Machine& machine, GamePortDevice device, unsigned connected_axes = 0x3, int pads = 1);
    GamePort(const GamePort&) = delete;
    GamePort& operator=(const GamePort&) = delete;

    GamePortDevice device() const { return device_; }
    int pads() const { return pads_; }
    unsigned connected_axes() const { return connected_; }

    // ---------------------------------------------------- any thread
    // Axis position 0..255 (128 centred).
    void set_axis(int axis, int position);
    int axis(int axis) const { return axes_[axis & 3].load(std::memory_order_relaxed); }
    // Button lines 1-4 held down (bit 0 = line 1).
    void set_buttons(unsigned pressed) { buttons_.store(pressed & 0xF, std::memory_order_relaxed); }
    unsigned buttons() const { return buttons_.load(std::memory_order_relaxed); }
    // A digital pad's buttons and directions: word bits 1-14.
    void set_pad_word(int pad, uint16_t word) {
        pad_words_[pad & 3].store(uint16_t(word & 0x7FFE), std::memory_order_relaxed);
    }
    uint16_t pad_word(int pad) const { return pad_words_[pad & 3].load(std::memory_order_relaxed); }

    // ---------------------------------------------------- tests
    // Sidewinder packets with one bit per sample instead of three.
    void set_one_bit_mode(bool on) { one_bit_ = on; }
    // The next Sidewinder packets carry pad `pad` with even parity (-1: none).
    void set_bad_parity_pad(int pad) { bad_parity_pad_ = pad; }
    // The pad's full word as sent (bit 15 makes the parity odd).
    static uint16_t with_parity(uint16_t word);

private:
    static uint8_t read_port(void* self, uint16_t port);
    static void write_port(void* self, uint16_t port, uint8_t value);
    uint8_t read_analogue();
    uint8_t read_sidewinder();
    uint8_t read_gamepad_pro();
    void start_packet();
    int gamepad_bit(int pad, uint64_t bit_index) const;

    Machine& machine_;
    GamePortDevice device_;
    unsigned connected_;
    int pads_;
    std::atomic<int> axes_[AXES];
    std::atomic<unsigned> buttons_{0};
    std::atomic<uint16_t> pad_words_[MAX_PADS];

    // Main thread.
    uint64_t one_shot_end_[AXES] = {};
    bool one_bit_ = false;
    int bad_parity_pad_ = -1;
    uint8_t packet_[SIDEWINDER_SAMPLES] = {};
    int packet_reads_ = SIDEWINDER_SAMPLES;  // reads since the packet started
};

}  // namespace vintrel::pc
