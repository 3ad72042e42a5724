// A growing buffer for generated machine code: bytes are appended at `used`
// and the buffer is grown with realloc in 1 KB steps, so positions are kept
// as offsets (the buffer may move). Any failed growth is sticky: `failed`
// stays set and nothing more is written.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <initializer_list>

namespace vintrel {

struct CodeBuffer {
    void*& data;
    int32_t& capacity;
    int32_t used = 0;
    bool failed = false;

    CodeBuffer(void*& buffer, int32_t& size) : data(buffer), capacity(size) {}

    void byte(uint8_t v) {
        if (failed) return;
        if (used + 1 > capacity && !grow(used + 1)) {
            failed = true;
            return;
        }
        static_cast<uint8_t*>(data)[used++] = v;
    }
    void bytes(std::initializer_list<uint8_t> list) {
        for (uint8_t v : list) byte(v);
    }
    // `n` bytes of `v`, low byte first.
    void little(uint32_t v, int n) {
        for (int i = 0; i < n; ++i) byte(uint8_t(v >> (8 * i)));
    }

private:
    bool grow(int32_t need) {
        int64_t rounded = (int64_t(need) + 1023) / 1024 * 1024;
        if (rounded > INT32_MAX) return false;
        void* grown = std::realloc(data, size_t(rounded));
        if (!grown) return false;
        data = grown;
        capacity = int32_t(rounded);
        return true;
    }
};

}  // namespace vintrel
