// The ring of input events between the page and the program: one writer
// (the page's thread, with JavaScript Atomics on the same words) and one
// reader (the program's thread). Each event is one 32-bit word
// (host/input_events.h). Word offsets the page relies on: 0 the write index,
// 1 the read index, 2 the capacity, 4 the first event. Indices count events
// ever written or read; the slot is index % capacity.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace vintrel::pc {

struct InputRing {
    static constexpr uint32_t CAPACITY = 1024;  // a power of two

    std::atomic<uint32_t> write{0};
    std::atomic<uint32_t> read{0};
    uint32_t capacity = CAPACITY;
    uint32_t reserved = 0;
    uint32_t events[CAPACITY] = {};

    // The writer's side: false (the event dropped) when the ring is full.
    bool push(uint32_t event) {
        const uint32_t w = write.load(std::memory_order_relaxed);
        if (w - read.load(std::memory_order_acquire) >= CAPACITY) return false;
        events[w % CAPACITY] = event;
        write.store(w + 1, std::memory_order_release);
        return true;
    }

    // The reader's side: false when empty.
    bool pop(uint32_t* event) {
        const uint32_t r = read.load(std::memory_order_relaxed);
        if (r == write.load(std::memory_order_acquire)) return false;
        *event = events[r % CAPACITY];
        read.store(r + 1, std::memory_order_release);
        return true;
    }
};

static_assert(std::atomic<uint32_t>::is_always_lock_free);
static_assert(offsetof(InputRing, write) == 0 && offsetof(InputRing, read) == 4 &&
              offsetof(InputRing, capacity) == 8 && offsetof(InputRing, events) == 16);

}  // namespace vintrel::pc
