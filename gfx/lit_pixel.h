// The lit pixel of a depth at one light level, for lit sprites and lit RLE
// sprites: at 8 bits the colour map's row for the level, above it the
// level's blender applied to the blender colour and the source pixel.
#pragma once

#include <cstdint>

#include "gfx/linear_draw.h"

namespace vintrel::linear {

template <class D>
class LitPixel {
public:
    explicit LitPixel(int level) {
        if constexpr (D::depth == 8) {
            light_ = current_color_map ? current_color_map->data[level & 0xFF] : nullptr;
        } else {
            const BlenderFunc* table = D::blenders();
            blend_ = table ? table[level & 0xFF] : nullptr;
            tint_ = D::blender_color();
        }
    }
    // False when no colour map (8 bits) or blender table is selected: then
    // nothing is drawn.
    bool ready() const {
        if constexpr (D::depth == 8) return light_ != nullptr;
        else return blend_ != nullptr;
    }
    uint32_t operator()(uint32_t source) const {
        if constexpr (D::depth == 8) return light_[source & 0xFF];
        else return blend_(tint_, source);
    }

private:
    const uint8_t* light_ = nullptr;
    BlenderFunc blend_ = nullptr;
    uint32_t tint_ = 0;
};

}  // namespace vintrel::linear
