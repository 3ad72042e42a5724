// The game port and the joysticks and pads plugged into it.
#include "platform/game_port.h"

#include <algorithm>
#include <bit>

#include "platform/machine.h"

namespace vintrel::pc {

namespace {

// Answers reads and writes of the game port for one plugged-in device. Setters store the stick and
// pad state in atomics from any thread; the port handlers turn it into bits when the program
// touches the port. The analogue stick and the GamePad Pro are worked out from the bus clock at
// each read, while a Sidewinder packet is built whole by a write and then handed out read by read.
constexpr uint8_t CLOCK = 0x10;
constexpr int SYNC_SAMPLES = 15;
constexpr int LEAD_SAMPLES = 2;

}  // namespace

GamePort::GamePort(Machine& machine, GamePortDevice device, unsigned connected_axes, int pads)
    : machine_(machine), device_(device), connected_(connected_axes & 0xF), pads_(std::clamp(pads, 1, MAX_PADS)) {
    if (device_ == GamePortDevice::GamepadPro) pads_ = std::min(pads_, 2);
    for (auto& a : axes_) a.store(128);
    for (auto& w : pad_words_) w.store(0);
    // With no device the handlers are never mapped, so this object does not answer the ports.
    if (device_ == GamePortDevice::None) return;
    PortHandlers h;
    h.device = this;
    h.read8 = &GamePort::read_port;
    h.write8 = &GamePort::write_port;
    machine_.bus().map(0x200, 0x207, h);
}

void GamePort::set_axis(int axis, int position) {
    // The clamp also protects the one-shot time, where a negative position would become a huge
    // unsigned number.
    axes_[axis & 3].store(std::clamp(position, 0, 255), std::memory_order_relaxed);
}

// Bit 15 is added when bits 1-14 hold an even number of ones: 0x0006 becomes 0x8006, while 0x0002
// stays.
uint16_t GamePort::with_parity(uint16_t word) {
    word &= 0x7FFE;
    return (std::popcount(unsigned(word)) & 1) ? word : uint16_t(word | 0x8000);
}

uint8_t GamePort::read_port(void* self, uint16_t) {
    auto* port = static_cast<GamePort*>(self);
    switch (port->device_) {
    case GamePortDevice::Analogue: return port->read_analogue();
    case GamePortDevice::Sidewinder: return port->read_sidewinder();
    case GamePortDevice::GamepadPro: return port->read_gamepad_pro();
    default: return 0xFF;
    }
}

void GamePort::write_port(void* self, uint16_t, uint8_t) {
    auto* port = static_cast<GamePort*>(self);
    if (port->device_ == GamePortDevice::Analogue) {
        // One time for all four axes, so they start together. Position 128 runs 24 + 552 = 576
        // cycles; moving the stick afterwards does not change a running one-shot.
        const uint64_t now = port->machine_.clock().bus_cycles();
        for (int a = 0; a < AXES; ++a)
            port->one_shot_end_[a] =
                now + ONE_SHOT_BASE + ONE_SHOT_RANGE * uint64_t(port->axes_[a].load(std::memory_order_relaxed)) / 255;
    } else if (port->device_ == GamePortDevice::Sidewinder && port->packet_reads_ >= SIDEWINDER_SAMPLES) {
        // Reached only when all samples of the last packet are read. packet_reads_ starts at that
        // count, so the first write starts a packet.
        port->start_packet();
    }
}

uint8_t GamePort::read_analogue() {
    const uint64_t now = machine_.clock().bus_cycles();
    uint8_t value = 0;
    for (int a = 0; a < AXES; ++a)
        if (!(connected_ & (1u << a)) || now < one_shot_end_[a]) value |= uint8_t(1u << a);
    value |= uint8_t((~buttons_.load(std::memory_order_relaxed) & 0xF) << 4);
    return value;
}

void GamePort::start_packet() {
    packet_reads_ = 0;
    std::fill(std::begin(packet_), std::end(packet_), uint8_t(0));
    int i = LEAD_SAMPLES;
    for (int s = 0; s < SYNC_SAMPLES; ++s) packet_[i++] = CLOCK;
    // Either way bits 1-15 are sent, lowest first. The longest packet, four pads in one-bit mode,
    // takes 2 + 15 + 4 * 30 = 137 samples and fits in packet_.
    const int per_pad = one_bit_ ? 15 : 5;
    for (int pad = 0; pad < pads_; ++pad) {
        // The word is taken here, so a button change during the packet shows only in the next one.
        uint16_t word = with_parity(pad_word(pad));
        if (pad == bad_parity_pad_) word ^= 0x8000;
        // In three-bit mode step k = 1 shifts by 4, putting word bits 4-6 on sample bits 5-7.
        for (int k = 0; k < per_pad; ++k) {
            uint8_t data;
            if (one_bit_) data = uint8_t(((word >> (1 + k)) & 1) << 5);
            else data = uint8_t(((word >> (1 + 3 * k)) & 7) << 5);
            ++i;  // clock low before each rising edge
            packet_[i++] = uint8_t(CLOCK | data);
        }
    }
    // Everything after is the clock low: the end of the packet.
}

uint8_t GamePort::read_sidewinder() {
    // The analogue bits of a digital pad never clear.
    uint8_t sample = packet_reads_ < SIDEWINDER_SAMPLES ? packet_[packet_reads_] : 0;
    if (packet_reads_ < SIDEWINDER_SAMPLES) ++packet_reads_;
    return uint8_t(0x0F | sample);
}

int GamePort::gamepad_bit(int pad, uint64_t bit_index) const {
    const int b = int(bit_index % PAD_FRAME_BITS);
    if (b < 5) return 1;
    if (b < 7) return 0;
    const int j = b - 7;  // 0..17: four data bits, one separator, ...
    // j = 4, 9 and 14 are separators and 17 is the closing 0. No more than four data bits come in
    // a row, so the five ones of the header cannot appear inside the data.
    if (j >= 17 || j % 5 == 4) return 0;
    // Takes out the separators already passed: j = 5 is data index 4, word bit 10, and j = 16 is
    // index 13, word bit 1.
    const int data_index = j - j / 5;  // 0..13
    return (pad_word(pad) >> (14 - data_index)) & 1;
}

uint8_t GamePort::read_gamepad_pro() {
    // A bit lasts two phases, 8 cycles, with the clock high in the first. The data line holds
    // through both, so it is steady at the falling edge in the middle.
    const uint64_t phase = machine_.clock().bus_cycles() / PAD_PHASE_CYCLES;
    const uint64_t bit = phase / 2;
    const bool clock_high = (phase & 1) == 0;
    uint8_t value = 0xFF;
    for (int pad = 0; pad < pads_; ++pad) {
        const int shift = 4 + 2 * pad;
        value &= uint8_t(~(3u << shift));
        if (clock_high) value |= uint8_t(1u << shift);
        if (gamepad_bit(pad, bit)) value |= uint8_t(2u << shift);
    }
    return value;
}

}  // namespace vintrel::pc
