// The library state every polygon, z-buffer and scene test starts from: no
// vector fillers, solid drawing, the default pixel layout, a translucency
// blender at alpha 100 towards a distinct colour, synthetic 8-bit colour and
// inverse-palette tables, no z-buffer and no scene.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "vintrel/colortable.h"
#include "vintrel/palette.h"
#include "vintrel/polygon.h"

namespace vintrel::test {

class PolyFixture : public ::testing::Test {
protected:
    void SetUp() override {
        cpu_info_has_mmx = 0;
        cpu_info_has_3dnow = 0;
        draw_mode_solid();
        pixel_shifts_reset();
        blender_set_translucent(40, 200, 90, 100);
        for (int i = 0; i < 256; ++i)
            for (int j = 0; j < 256; ++j) color_map_->data[i][j] = uint8_t(i * 7 + j * 13 + 1);
        for (int k = 0; k < 32768; ++k) rgb_map_->data[k] = uint8_t(k * 31 + (k >> 7));
        current_color_map = color_map_.get();
        current_rgb_map = rgb_map_.get();
        zbuffer_prepare(nullptr, 0);
        scene_begin(nullptr, 0, 0);
    }
    void TearDown() override {
        scene_begin(nullptr, 0, 0);
        zbuffer_prepare(nullptr, 0);
        current_color_map = nullptr;
        current_rgb_map = nullptr;
        draw_mode_solid();
        cpu_info_from_host();
    }

    std::unique_ptr<ColorMap> color_map_ = std::make_unique<ColorMap>();
    std::unique_ptr<RgbMap> rgb_map_ = std::make_unique<RgbMap>();
};

inline Fixed fx(double v) { return Fixed(std::lround(v * 65536.0)); }

inline PolyVertex vertex(double x, double y, double z, double u, double v, int32_t c) {
    return PolyVertex{fx(x), fx(y), fx(z), fx(u), fx(v), c};
}

}  // namespace vintrel::test
