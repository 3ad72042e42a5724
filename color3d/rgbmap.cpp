// The inverse palette: a breadth-first flood of the 32x32x32 colour cube from
// the cells of the palette entries, each cell ending with an index at least as
// near as every index that reached it.
#include <cstring>

#include "vintrel/colortable.h"

namespace vintrel {

namespace {

constexpr uint16_t NOT_QUEUED = 0xFFFF;
constexpr uint16_t QUEUE_END = 0xFFFC;

// 5-bit cell coordinates packed as r5 * 1024 + g5 * 32 + b5.
constexpr int RED_STEP = 1024;
constexpr int GREEN_STEP = 32;
constexpr int BLUE_STEP = 1;

struct Flood {
    uint8_t* map;
    const RgbColor* pal;
    uint16_t link[32768];
    uint16_t first = QUEUE_END;
    uint16_t last = QUEUE_END;

    void append(int cell) {
        if (link[cell] != NOT_QUEUED) return;
        link[cell] = QUEUE_END;
        if (last == QUEUE_END)
            first = uint16_t(cell);
        else
            link[last] = uint16_t(cell);
        last = uint16_t(cell);
    }

    void pop() {
        int cell = first;
        first = link[cell];
        link[cell] = NOT_QUEUED;
        if (first == QUEUE_END) last = QUEUE_END;
    }

    // Weighted distance from the 6-bit corner of `cell` to colour `c`.
    static int distance(int cell, const RgbColor& c) {
        int r = (cell >> 10) << 1, g = ((cell >> 5) & 31) << 1, b = (cell & 31) << 1;
        return color_weight_red[(r - c.r) & 127] + color_weight_green[(g - c.g) & 127] +
               color_weight_blue[(b - c.b) & 127];
    }

    // Gives `cell` the index v when it is strictly nearer to v's colour than to
    // the colour of the index it holds.
    void offer(int cell, int v, const RgbColor& p) {
        int w = map[cell];
        if (w == v) return;
        if (distance(cell, p) < distance(cell, pal[w])) {
            map[cell] = uint8_t(v);
            append(cell);
        }
    }

    // An empty (still 0) cell takes v when nearer to v's colour than to entry 0.
    void offer_empty(int cell, int v, const RgbColor& p) {
        if (map[cell] != 0) return;
        if (distance(cell, p) < distance(cell, pal[0])) {
            map[cell] = uint8_t(v);
            append(cell);
        }
    }

    // Processes the front cell. `lower_blue` chooses which blue neighbour the
    // extra diagonal step looks through (the first cell of a pair looks one
    // step lower, the second one higher).
    void process(bool lower_blue) {
        int cell = first;
        int v = map[cell];
        const RgbColor& p = pal[v];
        int r5 = cell >> 10, g5 = (cell >> 5) & 31, b5 = cell & 31;

        if (b5 > 0) offer(cell - BLUE_STEP, v, p);
        if (b5 < 31) offer(cell + BLUE_STEP, v, p);
        if (r5 > 0) offer(cell - RED_STEP, v, p);
        if (r5 < 31) offer(cell + RED_STEP, v, p);
        if (g5 > 0) offer(cell - GREEN_STEP, v, p);
        if (g5 < 31) offer(cell + GREEN_STEP, v, p);

        bool has_side = lower_blue ? b5 > 0 : b5 < 31;
        if (has_side) {
            int side = lower_blue ? cell - BLUE_STEP : cell + BLUE_STEP;
            if (map[side] == v) {
                if (r5 > 0) offer_empty(side - RED_STEP, v, p);
                if (r5 < 31) offer_empty(side + RED_STEP, v, p);
                if (g5 > 0) offer_empty(side - GREEN_STEP, v, p);
                if (g5 < 31) offer_empty(side + GREEN_STEP, v, p);
            }
        }
        pop();
    }
};

}  // namespace

void rgbmap_create(RgbMap* out, const Palette* pal, ColorTableProgress callback) {
    color_weights_prepare();
    auto* flood = new Flood;
    flood->map = out->data;
    flood->pal = *pal;
    std::memset(flood->link, 0xFF, sizeof flood->link);
    std::memset(out, 0, sizeof(RgbMap));

    // Index 0 is never seeded; a cell shared by several entries keeps the
    // lowest index.
    for (int i = 1; i < 256; ++i) {
        const RgbColor& e = (*pal)[i];
        int cell = (e.r >> 1) * RED_STEP + (e.g >> 1) * GREEN_STEP + (e.b >> 1);
        if (flood->link[cell] != NOT_QUEUED) continue;
        out->data[cell] = uint8_t(i);
        flood->append(cell);
    }

    int pairs = 0;
    int progress = 0;
    while (flood->first != QUEUE_END) {
        flood->process(true);
        if (flood->first != QUEUE_END) flood->process(false);
        ++pairs;
        if (progress <= 255 && pairs == (18000 * (progress + 1)) >> 8) {
            if (callback) callback(progress);
            ++progress;
        }
    }
    for (; progress <= 255; ++progress)
        if (callback) callback(progress);
    delete flood;
}

}  // namespace vintrel
