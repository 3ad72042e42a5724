// hline, vline, line (10 and 200 pixels), putpixel and getpixel against a plain inline
// loop storing the same pixels straight through the row table: the bound with
// no dispatch, clipping or mode test. On a 640x480 bitmap, positions cycling
// over 64 rows or columns and every alignment.
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>

#include "bench/peers/peers.h"
#include "vintrel/shapes.h"

using namespace vintrel;
using peers::Work;

namespace {

constexpr int W = 640, H = 480;

template <int Depth>
struct Pixel;
template <>
struct Pixel<8> {
    using T = uint8_t;
    static constexpr uint32_t color = 0x5A;
};
template <>
struct Pixel<16> {
    using T = uint16_t;
    static constexpr uint32_t color = 0x5A3C;
};
template <>
struct Pixel<32> {
    using T = uint32_t;
    static constexpr uint32_t color = 0x5A3C1E;
};

template <class T>
inline void store(Bitmap* b, int x, int y, uint32_t c) {
    reinterpret_cast<T*>(b->rows[y])[x] = T(c);
}

// The same Bresenham steps as the library's line, for an x-major line going
// right and down.
template <class T>
inline void c_line(Bitmap* b, int x1, int y1, int x2, int y2, uint32_t c) {
    int dx = x2 - x1, dy = y2 - y1;
    int e = 2 * dy - dx;
    for (int x = x1, y = y1; x <= x2; ++x) {
        store<T>(b, x, y, c);
        if (e >= 0) {
            ++y;
            e += 2 * dy - 2 * dx;
        } else {
            e += 2 * dy;
        }
    }
}

struct Target {
    Bitmap* b;
    explicit Target(int depth) : b(bitmap_create_depth(depth, W, H)) { clear(b); }
    ~Target() { bitmap_destroy(b); }
};

// Draws with `ours(i)` and with `loop(i)` for the same i, and checks that
// the two pictures agree.
template <class Ours, class Loop>
bool agree(int depth, Ours ours, Loop loop) {
    Target a(depth), b(depth);
    for (int i = 0; i < 256; ++i) {
        ours(a.b, i);
        loop(b.b, i);
    }
    return std::memcmp(a.b->rows[0], b.b->rows[0], size_t(peers::pitch_of(a.b)) * H) == 0;
}

// The bitmaps the cases of one depth draw on: ours, the loop and the ceiling
// of a pair write the very same memory, so that where the allocator put it
// favours no side.
Bitmap* shared_target(int depth) {
    static std::map<int, std::unique_ptr<Target>> targets;
    auto& t = targets[depth];
    if (!t) t = std::make_unique<Target>(depth);
    return t->b;
}

template <class Draw>
void loop_case(const std::string& name, int depth, Work work, Draw draw) {
    peers::add(name, work, [=](benchmark::State& state) {
        Bitmap* b = shared_target(depth);
        int i = 0;
        for (auto _ : state) {
            draw(b, i++);
            benchmark::ClobberMemory();
        }
    });
}

// One pair of cases, ours and the loop, checked to draw the same pixels.
template <class Ours, class Loop>
void pair(const std::string& group, const std::string& routine, int depth, Work work, Ours ours, Loop loop) {
    if (!agree(depth, ours, loop)) {
        std::fprintf(stderr, "%s: the inline loop draws other pixels than %s\n", group.c_str(), routine.c_str());
        std::exit(1);
    }
    loop_case(group + "vintrel." + routine, depth, work, ours);
    loop_case(group + "peer.C_loop", depth, work, loop);
}

template <int Depth>
void register_depth() {
    using T = typename Pixel<Depth>::T;
    constexpr uint32_t c = Pixel<Depth>::color;
    const std::string d = peers::depth_name(Depth) + "/";
    for (int n : {10, 200}) {
        const std::string size = std::to_string(n) + "px/";
        const Work work{1, n, int64_t(n) * int64_t(sizeof(T))};
        const std::string hgroup = "hline/" + d + size;
        pair(
            hgroup, "hline", Depth, work, [n](Bitmap* b, int i) { hline(b, i & 7, 8 + (i & 63), (i & 7) + n - 1, int(c)); },
            [n](Bitmap* b, int i) {
                // Locals, so that the stores cannot alias the length.
                const int len = n;
                T* p = reinterpret_cast<T*>(b->rows[8 + (i & 63)]) + (i & 7);
                for (int k = 0; k < len; ++k) p[k] = T(c);
            });
        loop_case(hgroup + "ceiling.memset", Depth, work, [n](Bitmap* b, int i) {
            peers::memset_rows(b, i & 7, 8 + (i & 63), n, 1, int(c & 0xFF));
        });
        pair(
            "vline/" + d + size, "vline", Depth, work,
            [n](Bitmap* b, int i) { vline(b, 8 + (i & 63), 4 + (i & 7), 4 + (i & 7) + n - 1, int(c)); },
            [n](Bitmap* b, int i) {
                const int x = 8 + (i & 63), y1 = 4 + (i & 7), y2 = y1 + n;
                for (int y = y1; y < y2; ++y) store<T>(b, x, y, c);
            });
        pair(
            "line/" + d + size, "line", Depth, work,
            [n](Bitmap* b, int i) {
                const int x = i & 7, y = 8 + (i & 63);
                line(b, x, y, x + n - 1, y + (n - 1) / 3, int(c));
            },
            [n](Bitmap* b, int i) {
                const int x = i & 7, y = 8 + (i & 63);
                c_line<T>(b, x, y, x + n - 1, y + (n - 1) / 3, c);
            });
    }
    // 64 pixels per call of the loop, scattered over the bitmap.
    constexpr int POINTS = 64;
    const Work work{POINTS, POINTS, POINTS * int64_t(sizeof(T))};
    pair(
        "putpixel/" + d + "1px/", "putpixel", Depth, work,
        [](Bitmap* b, int i) {
            for (int k = 0; k < POINTS; ++k) putpixel(b, (k * 97 + i) & 511, (k * 41 + (i >> 3)) & 255, int(c));
        },
        [](Bitmap* b, int i) {
            for (int k = 0; k < POINTS; ++k) store<T>(b, (k * 97 + i) & 511, (k * 41 + (i >> 3)) & 255, c);
        });
    // getpixel: the same 64 points read back and summed into the picture's
    // first pixel, so that both sides leave the same bytes behind.
    pair(
        "getpixel/" + d + "1px/", "getpixel", Depth, work,
        [](Bitmap* b, int i) {
            uint32_t sum = 0;
            for (int k = 0; k < POINTS; ++k) sum += uint32_t(getpixel(b, (k * 97 + i) & 511, (k * 41 + (i >> 3)) & 255));
            store<T>(b, (i * 13) & 511, 300, sum + c);
        },
        [](Bitmap* b, int i) {
            uint32_t sum = 0;
            for (int k = 0; k < POINTS; ++k)
                sum += reinterpret_cast<const T*>(b->rows[(k * 41 + (i >> 3)) & 255])[(k * 97 + i) & 511];
            store<T>(b, (i * 13) & 511, 300, sum + c);
        });
}

const int registered = (register_depth<8>(), register_depth<16>(), register_depth<32>(), 0);

}  // namespace
