// The profile runs: the timing loops with test_profiling set, their counts
// gathered into the results of the 2-D and 3D profiles.
#include <cstring>

#include "test/profiles/profile_clock.h"
#include "test/profiles/profiles.h"

#include "test/drawing/drawing_tests.h"

namespace vintrel {

// The processor's MMX and 3DNow! flags as detected at start-up.
extern int test_saved_mmx, test_saved_3dnow;

namespace {

// Pairs a caption with its timing loop. The count does not come back from the loop directly: it is
// left in the global test_count, and timed copies it into the slot the caller picks.
struct TimedRun {
    const char* title;
    TimingLoop loop;
};

// The row index is also the second index of Profile2dResults::primitive, so moving a row moves its
// count to another column. run_2d goes through the table once per drawing mode: 6 modes times 11
// rows make 66 runs.
constexpr TimedRun kPrimitiveRuns[PROFILE_PRIMITIVES] = {
    {"profiling putpixel", timing_putpixel},     {"profiling hline", timing_hline},
    {"profiling vline", timing_vline},           {"profiling line", timing_line},
    {"profiling rectfill", timing_rectfill},     {"profiling circle", timing_circle},
    {"profiling circlefill", timing_circlefill}, {"profiling ellipse", timing_ellipse},
    {"profiling ellipsefill", timing_ellipsefill}, {"profiling arc", timing_arc},
    {"profiling triangle", timing_triangle},
};

// One variant of timing_blit. The three flags are copied into the test_blit_ globals before the
// run, and slot is the index in Profile2dResults::other that receives the count.
struct BlitRun {
    const char* title;
    int from_screen, aligned, masked;
    int slot;
};

// Left out when the profile draws on a memory bitmap. Their slots then stay 0, which the results
// define as a run that did not take place.
constexpr BlitRun kScreenBlits[] = {
    {"profiling blit screen->screen", 1, 0, 0, PROFILE_VRAM_BLIT},
    {"profiling blit screen->screen (aligned)", 1, 1, 0, PROFILE_VRAM_BLIT_ALIGNED},
};
constexpr BlitRun kMemoryBlits[] = {
    {"profiling blit memory->screen", 0, 0, 0, PROFILE_MEMORY_BLIT},
    {"profiling blit memory->screen (aligned)", 0, 1, 0, PROFILE_MEMORY_BLIT_ALIGNED},
};
// Kept apart from kScreenBlits because it also depends on a capability of the driver.
constexpr BlitRun kMaskedScreenBlit = {"profiling masked blit screen->screen", 1, 0, 1, PROFILE_VRAM_MASKED_BLIT};
constexpr BlitRun kMaskedMemoryBlit = {"profiling masked blit memory->screen", 0, 0, 1, PROFILE_MEMORY_MASKED_BLIT};

struct SpriteRun {
    const char* title;
    TimingLoop loop;
    int slot;
    // Marks the loops that need test_light_table as the current colour map while they run.
    bool lit;
};

constexpr SpriteRun kSpriteRuns[] = {
    {"profiling draw_sprite", timing_draw_sprite, PROFILE_DRAW_SPRITE, false},
    {"profiling draw_rle_sprite", timing_draw_rle_sprite, PROFILE_DRAW_RLE_SPRITE, false},
    {"profiling draw_compiled_sprite", timing_draw_compiled_sprite, PROFILE_DRAW_COMPILED_SPRITE, false},
    {"profiling draw_trans_sprite", timing_draw_trans_sprite, PROFILE_DRAW_TRANS_SPRITE, false},
    {"profiling draw_trans_rle_sprite", timing_draw_trans_rle_sprite, PROFILE_DRAW_TRANS_RLE_SPRITE, false},
    {"profiling draw_lit_sprite", timing_draw_lit_sprite, PROFILE_DRAW_LIT_SPRITE, true},
    {"profiling draw_lit_rle_sprite", timing_draw_lit_rle_sprite, PROFILE_DRAW_LIT_RLE_SPRITE, true},
};

// Entry t here, kPolytypeTitles[t] and column t of Profile3dResults::count belong together, so a
// change of order has to be made in both tables.
constexpr int kPolytypes[PROFILE_POLYTYPES] = {POLYTYPE_FLAT, POLYTYPE_GCOL,     POLYTYPE_GRGB,    POLYTYPE_ATEX,
                                               POLYTYPE_PTEX, POLYTYPE_ATEX_LIT, POLYTYPE_PTEX_LIT};
constexpr const char* kPolytypeTitles[PROFILE_POLYTYPES] = {
    "profiling triangle 3D [flat]",     "profiling triangle 3D [gcol]",     "profiling triangle 3D [grgb]",
    "profiling triangle 3D [atex]",     "profiling triangle 3D [ptex]",     "profiling triangle 3D [atex lit]",
    "profiling triangle 3D [ptex lit]",
};

// One unclipped run; false when the user left it.
bool timed(const char* title, TimingLoop loop, long* count) {
    test_run_timing(title, 0, loop);
    // A negative test_count means the user left the run. Returning before the store leaves *count
    // at the 0 it was reset to, so an abandoned run is not taken for a measured one.
    if (test_count < 0) return false;
    *count = test_count;
    return true;
}

bool timed_blit(const BlitRun& run, Profile2dResults* r) {
    test_blit_from_screen = run.from_screen;
    test_blit_aligned = run.aligned;
    test_blit_masked = run.masked;
    const bool done = timed(run.title, timing_blit, &r->other[run.slot]);
    // Cleared before the outcome is passed on, so an interrupted masked or aligned run does not
    // leave its flags set for later blits.
    test_blit_from_screen = test_blit_aligned = test_blit_masked = 0;
    return done;
}

bool run_2d(bool on_screen, Profile2dResults* r) {
    // The global itself is the loop variable, so the mode in force and the row being filled cannot
    // differ. An early return leaves it at the interrupted mode; test_profile_2d puts the old one
    // back.
    for (test_draw_mode = 0; test_draw_mode < PROFILE_DRAW_MODES; ++test_draw_mode)
        for (int p = 0; p < PROFILE_PRIMITIVES; ++p)
            if (!timed(kPrimitiveRuns[p].title, kPrimitiveRuns[p].loop, &r->primitive[test_draw_mode][p]))
                return false;
    // The loop ends with test_draw_mode at 6, one past the last mode, so it must go back to 0
    // (solid) before anything else is timed.
    test_draw_mode = 0;
    if (!timed("profiling textout", timing_textout, &r->other[PROFILE_TEXTOUT])) return false;
    if (on_screen)
        for (const BlitRun& run : kScreenBlits)
            if (!timed_blit(run, r)) return false;
    for (const BlitRun& run : kMemoryBlits)
        if (!timed_blit(run, r)) return false;
    // A driver without this capability skips the run without failing the profile; the slot stays
    // 0.
    if (on_screen && (gfx_caps & GFX_HW_VRAM_BLIT_MASKED) && !timed_blit(kMaskedScreenBlit, r)) return false;
    if (!timed_blit(kMaskedMemoryBlit, r)) return false;
    for (const SpriteRun& run : kSpriteRuns) {
        if (run.lit) current_color_map = test_light_table;
        const bool done = timed(run.title, run.loop, &r->other[run.slot]);
        // Put back before done is tested, so leaving a lit run early still restores the
        // translucency table.
        if (run.lit) current_color_map = test_trans_table;
        if (!done) return false;
    }
    return true;
}

// One 3D set; false when the user left it.
bool run_3d_set(long* counts) {
    test_profiling = 1;
    test_prepare_tables();
    bool done = true;
    // Stops at the first run the user leaves; the later counts of the set stay 0.
    for (int t = 0; t < PROFILE_POLYTYPES && done; ++t) {
        test_polytype = kPolytypes[t];
        done = timed(kPolytypeTitles[t], timing_triangle3d, &counts[t]);
    }
    test_profiling = 0;
    return done;
}

}  // namespace

int test_profile_2d(Bitmap* real_screen, Profile2dResults* results) {
    *results = Profile2dResults{};
    ProfileClockStep step;
    // Built to suit the screen_bitmap in force now, which in the memory profile is the bitmap the
    // caller installed, not the real screen.
    test_compiled_sprite = compiled_sprite_create(test_sprite, screen_bitmap->ops->kind == BITMAP_KIND_PLANAR);
    test_prepare_tables();
    test_profiling = 1;
    const int saved_mode = test_draw_mode;
    // If the compiled sprite could not be made, no run starts and the result is -1, the same as
    // for an interruption. A null real_screen means drawing on the screen itself, which lets the
    // video-to-video runs in.
    const bool done = test_compiled_sprite && run_2d(!real_screen, results);
    if (real_screen) screen_bitmap = real_screen;
    test_draw_mode = saved_mode;
    test_profiling = 0;
    if (test_compiled_sprite) compiled_sprite_destroy(test_compiled_sprite);
    test_compiled_sprite = nullptr;
    return done ? 0 : -1;
}

int test_profile_3d(Profile3dResults* results) {
    *results = Profile3dResults{};
    ProfileClockStep step;
    Bitmap* real_screen = screen_bitmap;
    // The flags on entry need not equal the start-up values in test_saved_mmx and
    // test_saved_3dnow. Those decide what is measured; these are put back at the end.
    const int32_t saved_mmx = cpu_info_has_mmx, saved_3dnow = cpu_info_has_3dnow;
    const GfxDriver* d = gfx_current_driver;
    Bitmap* memory = bitmap_create(d ? d->view_width : real_screen->width, d ? d->view_height : real_screen->height);
    // Without the memory bitmap even the screen sets are skipped, since set does nothing while
    // done is false.
    bool done = memory != nullptr;
    cpu_info_has_mmx = 0;
    cpu_info_has_3dnow = test_saved_3dnow;
    auto set = [&](int which, int mmx) {
        if (!done) return;
        cpu_info_has_mmx = mmx;
        done = run_3d_set(results->count[which]);
        // True only when all seven polygon types finished. If the user leaves the third, counts 0
        // and 1 are filled but the set stays unmeasured, and later calls of set return at once.
        results->measured[which] = done;
    };
    set(PROFILE_SCREEN_NO_MMX, 0);
    // On a processor without MMX the set is passed over and stays unmeasured, which is no failure:
    // done remains true.
    if (test_saved_mmx) set(PROFILE_SCREEN_MMX, 1);
    if (done) {
        fill_all(real_screen, test_color(0));
        textout_middle(real_screen, text_font, "Profiling 3D memory rendering.", real_screen->width / 2,
                       real_screen->height / 2 - 8, test_color(255));
        textout_middle(real_screen, text_font, "This will take a few minutes...", real_screen->width / 2,
                       real_screen->height / 2 + 8, test_color(255));
        screen_bitmap = memory;
        set(PROFILE_MEMORY_NO_MMX, 0);
        if (test_saved_mmx) set(PROFILE_MEMORY_MMX, 1);
    }
    // This has to come before the memory bitmap is destroyed, or screen_bitmap would point at
    // freed memory.
    screen_bitmap = real_screen;
    if (memory) bitmap_destroy(memory);
    cpu_info_has_mmx = saved_mmx;
    cpu_info_has_3dnow = saved_3dnow;
    return done ? 0 : -1;
}

}  // namespace vintrel
