// The accelerator's 2D engine: draws into video memory with the foreground
// and background mixes, the clip rectangle and the 8x8 mono and colour
// patterns: spans, rectangles, lines (16.16 end points), trapezoids, mono
// images, copies within video memory and from system memory, transparent
// copies, at 8, 15, 16, 24 and 32 bits per pixel.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vintrel::pc {

inline constexpr int MIX_REPLACE = 0;
inline constexpr int MIX_AND = 1;
inline constexpr int MIX_OR = 2;
inline constexpr int MIX_XOR = 3;
inline constexpr int MIX_NOP = 4;

struct AccelTrap {
    int32_t y, count, x1, x2, slope1, slope2;
};

class AccelEngine {
public:
    // The surface drawn on: video memory with the mode's line length.
    void set_surface(uint8_t* vram, size_t vram_bytes, int bytes_per_pixel, int pitch);
    void reset();

    void set_mix(int fore, int back) { fore_mix_ = fore; back_mix_ = back; }
    void set_clip(int left, int top, int right, int bottom);
    void set_mono_pattern(const uint8_t pattern[8]);
    void set_color_pattern(int index, const uint32_t pixels[64]);
    void use_color_pattern(int index);

    void draw_scan(uint32_t color, int y, int x1, int x2);
    void draw_patt_scan(uint32_t fore, uint32_t back, int y, int x1, int x2);
    void draw_color_patt_scan(int y, int x1, int x2);
    void draw_rect(uint32_t color, int left, int top, int width, int height);
    void draw_patt_rect(uint32_t fore, uint32_t back, int left, int top, int width, int height);
    void draw_color_patt_rect(int left, int top, int width, int height);
    void draw_line(uint32_t color, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    void draw_trap(uint32_t color, AccelTrap& trap);
    void put_mono_image(uint32_t fore, uint32_t back, int x, int y, int byte_pitch, int sx, int sy, int width,
                        int height, const uint8_t* image);
    void bit_blt(int sx, int sy, int width, int height, int dx, int dy);
    void bit_blt_sys(const uint8_t* source, int source_pitch, int sx, int sy, int width, int height, int dx,
                     int dy);
    void src_trans_blt(int sx, int sy, int width, int height, int dx, int dy, uint32_t transparent);
    void src_trans_blt_sys(const uint8_t* source, int source_pitch, int sx, int sy, int width, int height,
                           int dx, int dy, uint32_t transparent);

    int fore_mix() const { return fore_mix_; }
    int back_mix() const { return back_mix_; }
    // Engine operations run since the surface was set.
    uint64_t operations() const { return operations_; }

private:
    struct Span {
        int y, x1, x2;  // x2 exclusive
    };
    bool clip_span(Span& s) const;
    template <int B>
    void fill_span(const Span& s, uint32_t color, int mix);
    void fill(const Span& s, uint32_t color, int mix);
    void plot(int x, int y, uint32_t color, int mix);
    uint32_t load(const uint8_t* p) const;
    void store(uint8_t* p, uint32_t value, int mix) const;
    uint8_t* at(int x, int y) const { return vram_ + ptrdiff_t(y) * pitch_ + ptrdiff_t(x) * bpp_; }
    // Copies one clipped rectangle from `source` (pitch, top-left pixel
    // address computed by the caller) honouring the transparent colour.
    void copy_rect(const uint8_t* source, ptrdiff_t source_pitch, int width, int height, int dx, int dy,
                   bool transparent, uint32_t key, bool overlapping);

    uint8_t* vram_ = nullptr;
    size_t vram_bytes_ = 0;
    int bpp_ = 1;
    int pitch_ = 0;
    int rows_ = 0;  // lines of video memory at this pitch
    int fore_mix_ = MIX_REPLACE, back_mix_ = MIX_REPLACE;
    int clip_left_ = 0, clip_top_ = 0, clip_right_ = 0, clip_bottom_ = 0;  // right, bottom exclusive
    uint8_t mono_[8] = {};
    uint32_t color_patterns_[8][64] = {};
    int color_pattern_ = 0;
    uint64_t operations_ = 0;
};

}  // namespace vintrel::pc
