// A planar video window for tests of generated code: stores through ES/FS
// of a made-up selector go to the current machine's VGA through its
// plane-aware writes (map mask, write mode), at offsets from the window's
// first byte. Registered on construction, removed on destruction.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/cpu_exec.h"
#include "platform/machine.h"
#include "platform/vga.h"

namespace vintrel::test {

class PlanarWindow {
public:
    PlanarWindow(pc::Machine& machine, uint16_t selector, size_t bytes)
        : machine_(machine), selector_(selector), bytes_(bytes) {
        pc::ExecSegmentHandler handler{this, store, load};
        pc::exec_set_segment_handler(selector_, &handler);
    }
    ~PlanarWindow() { pc::exec_set_segment_handler(selector_, nullptr); }
    PlanarWindow(const PlanarWindow&) = delete;
    PlanarWindow& operator=(const PlanarWindow&) = delete;

    uint8_t* data() { return bytes_.data(); }
    uint16_t selector() const { return selector_; }

private:
    static void store(void* self, uintptr_t offset, uint32_t value, int size) {
        auto* w = static_cast<PlanarWindow*>(self);
        const uint32_t at = uint32_t(offset - reinterpret_cast<uintptr_t>(w->bytes_.data()));
        for (int i = 0; i < size; ++i) w->machine_.vga().planar_write8(at + uint32_t(i), uint8_t(value >> (8 * i)));
    }
    static uint32_t load(void*, uintptr_t, int) { return 0; }

    pc::Machine& machine_;
    uint16_t selector_;
    std::vector<uint8_t> bytes_;
};

}  // namespace vintrel::test
