// Building the three 8-bit colour tables, as a program does when it enters an
// 8-bit mode: the inverse palette first, then a translucency map and a light
// map that look colours up in it. The searching builders are measured too, to
// show what the inverse palette saves.
#include <benchmark/benchmark.h>

#include <memory>

#include "vintrel/colortable.h"

using namespace vintrel;

namespace {

struct Tables {
    Palette pal;
    std::unique_ptr<RgbMap> rgb = std::make_unique<RgbMap>();
    std::unique_ptr<ColorMap> trans = std::make_unique<ColorMap>();
    std::unique_ptr<ColorMap> light = std::make_unique<ColorMap>();
    Tables() { palette_generate_332(&pal); }
};

void BM_RgbMap(benchmark::State& state) {
    Tables t;
    for (auto _ : state) {
        rgbmap_create(t.rgb.get(), &t.pal, nullptr);
        benchmark::DoNotOptimize(t.rgb->data[12345]);
    }
}
BENCHMARK(BM_RgbMap)->Unit(benchmark::kMillisecond);

void BM_TranslucentWithRgbMap(benchmark::State& state) {
    Tables t;
    rgbmap_create(t.rgb.get(), &t.pal, nullptr);
    current_rgb_map = t.rgb.get();
    for (auto _ : state) {
        colormap_create_translucent(t.trans.get(), &t.pal, 96, 96, 96, nullptr);
        benchmark::DoNotOptimize(t.trans->data[200][100]);
    }
    current_rgb_map = nullptr;
}
BENCHMARK(BM_TranslucentWithRgbMap)->Unit(benchmark::kMillisecond);

void BM_LightWithRgbMap(benchmark::State& state) {
    Tables t;
    rgbmap_create(t.rgb.get(), &t.pal, nullptr);
    current_rgb_map = t.rgb.get();
    for (auto _ : state) {
        colormap_create_light(t.light.get(), &t.pal, 0, 0, 0, nullptr);
        benchmark::DoNotOptimize(t.light->data[200][100]);
    }
    current_rgb_map = nullptr;
}
BENCHMARK(BM_LightWithRgbMap)->Unit(benchmark::kMillisecond);

// All three in the order a program builds them.
void BM_AllThreeTables(benchmark::State& state) {
    Tables t;
    for (auto _ : state) {
        rgbmap_create(t.rgb.get(), &t.pal, nullptr);
        current_rgb_map = t.rgb.get();
        colormap_create_translucent(t.trans.get(), &t.pal, 96, 96, 96, nullptr);
        colormap_create_light(t.light.get(), &t.pal, 0, 0, 0, nullptr);
        current_rgb_map = nullptr;
        benchmark::DoNotOptimize(t.light->data[200][100]);
    }
}
BENCHMARK(BM_AllThreeTables)->Unit(benchmark::kMillisecond);

void BM_TranslucentSearching(benchmark::State& state) {
    Tables t;
    for (auto _ : state) {
        colormap_create_translucent(t.trans.get(), &t.pal, 96, 96, 96, nullptr);
        benchmark::DoNotOptimize(t.trans->data[200][100]);
    }
}
BENCHMARK(BM_TranslucentSearching)->Unit(benchmark::kMillisecond);

void BM_LightSearching(benchmark::State& state) {
    Tables t;
    for (auto _ : state) {
        colormap_create_light(t.light.get(), &t.pal, 0, 0, 0, nullptr);
        benchmark::DoNotOptimize(t.light->data[200][100]);
    }
}
BENCHMARK(BM_LightSearching)->Unit(benchmark::kMillisecond);

}  // namespace
