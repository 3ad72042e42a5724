// Packing and unpacking the page's input words.
#include "host/input_events.h"

#include <algorithm>

namespace vintrel::pc {

namespace {

constexpr uint32_t kind_bits(InputKind kind) { return uint32_t(kind) << 24; }
// Keeps the pad within its two bits, so a number above 3 wraps (5 becomes 1) instead of spilling
// into the kind.
constexpr uint32_t pad_bits(int pad) { return uint32_t(pad & 3) << 22; }

// The low `bits` bits of `word` as a two's complement number.
int sign_extend(uint32_t word, int bits) {
    // Flipping the sign bit and then subtracting its weight carries the sign upward. With 12 bits,
    // 0xFFF becomes 0x7FF, and 2047 - 2048 gives -1; 5 becomes 0x805, and 2053 - 2048 gives 5
    // again.
    const uint32_t mask = (1u << bits) - 1, sign = 1u << (bits - 1);
    word &= mask;
    return int(word ^ sign) - int(sign);
}

}  // namespace

uint32_t encode_key(PcKey key, bool down) { return kind_bits(InputKind::Key) | (down ? 1u << 23 : 0) | key; }

uint32_t encode_mouse_move(int dx, int dy) {
    dx = std::clamp(dx, -INPUT_MOVE_LIMIT, INPUT_MOVE_LIMIT);
    dy = std::clamp(dy, -INPUT_MOVE_LIMIT, INPUT_MOVE_LIMIT);
    // The masks cut the sign bits above bit 11, which would otherwise overwrite dx or the kind: dx
    // -3 and dy 5 give 0x02FFD005.
    return kind_bits(InputKind::MouseMove) | (uint32_t(dx) & 0xFFF) << 12 | (uint32_t(dy) & 0xFFF);
}

uint32_t encode_mouse_buttons(int buttons) { return kind_bits(InputKind::MouseButtons) | (uint32_t(buttons) & 7); }

uint32_t encode_pad_connect(int pad, bool standard) {
    return kind_bits(InputKind::PadConnect) | pad_bits(pad) | (standard ? 1 : 0);
}

uint32_t encode_pad_disconnect(int pad) { return kind_bits(InputKind::PadDisconnect) | pad_bits(pad); }

uint32_t encode_pad_axis(int pad, int axis, int value) {
    value = std::clamp(value, -32767, 32767);
    return kind_bits(InputKind::PadAxis) | pad_bits(pad) | (uint32_t(axis) & 63) << 16 | (uint32_t(value) & 0xFFFF);
}

uint32_t encode_pad_button(int pad, int button, int value, bool pressed) {
    // The limit of 100 also keeps the value below bit 8, which carries pressed.
    value = std::clamp(value, 0, 100);
    return kind_bits(InputKind::PadButton) | pad_bits(pad) | (uint32_t(button) & 63) << 16 | (pressed ? 1u << 8 : 0) |
           uint32_t(value);
}

uint32_t encode_focus_lost() { return kind_bits(InputKind::FocusLost); }
uint32_t encode_quit() { return kind_bits(InputKind::Quit); }

InputEvent decode_input(uint32_t word) {
    InputEvent e;
    const uint32_t kind = word >> 24;
    // Read for every kind, though only the pad kinds give these two a meaning: a key press has bit
    // 23 set and so shows pad 2.
    e.pad = int(word >> 22) & 3;
    e.index = int(word >> 16) & 63;
    switch (InputKind(kind)) {
    case InputKind::Key:
        e.key = PcKey(word & 0xFFFF);
        e.down = (word >> 23) & 1;
        break;
    case InputKind::MouseMove:
        // The kind bits still above dx after the shift are masked off by sign_extend.
        e.dx = sign_extend(word >> 12, 12);
        e.dy = sign_extend(word, 12);
        break;
    case InputKind::MouseButtons: e.buttons = int(word & 7); break;
    case InputKind::PadConnect: e.standard = word & 1; break;
    case InputKind::PadAxis: e.value = sign_extend(word, 16); break;
    case InputKind::PadButton:
        e.value = int(word & 0xFF);
        e.down = (word >> 8) & 1;
        break;
    case InputKind::PadDisconnect:
    case InputKind::FocusLost:
    case InputKind::Quit: break;
    // A fresh event drops the pad and index already read, so an unknown word leaves nothing
    // behind.
    default: return InputEvent{};
    }
    e.kind = InputKind(kind);
    return e;
}

}  // namespace vintrel::pc
