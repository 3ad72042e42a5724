// vintrel/vintrel.h alone gives a program the whole library: every public
// header is in it, and one call from each header builds and works here with
// nothing else included.
#include <vintrel/vintrel.h>

#include <dirent.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "support/fresh_machine.h"
#include "support/temp_dir.h"

using namespace vintrel;

// Checks the directory listing against the text of vintrel.h, so a header added to the directory
// but not to the umbrella fails under its own name, with no list to keep here.
TEST(UmbrellaHeader, IncludesEveryPublicHeader) {
    const std::string dir = std::string(VINTREL_SOURCE_DIR) + "/include/vintrel";
    std::ifstream in(dir + "/vintrel.h");
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::set<std::string> headers;
    DIR* d = opendir(dir.c_str());
    ASSERT_NE(d, nullptr);
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        // The size test must come first: size() is unsigned, so for a one-letter name such as "."
        // the position size() - 2 would wrap to a huge value and compare would throw. vintrel.h is
        // left out because it does not include itself.
        if (name.size() > 2 && name.compare(name.size() - 2, 2, ".h") == 0 && name != "vintrel.h") headers.insert(name);
    }
    closedir(d);
    // Without this floor an empty or wrong directory would leave the loop below nothing to check,
    // and the case would pass.
    EXPECT_GT(headers.size(), 10u);
    for (const std::string& h : headers)
        EXPECT_NE(text.find("#include \"vintrel/" + h + "\""), std::string::npos) << h << " is missing from vintrel.h";
}

// The calls build on each other: lib_init comes before the mode, and the mode before screen_bitmap
// is used. ASSERT guards the pointers and set-up steps that later lines depend on, EXPECT the
// plain results.
TEST(UmbrellaHeader, OneCallOfEachHeader) {
    vintrel::test::FreshMachine machine;
    vintrel::test::TempDir dir;
    ASSERT_EQ(lib_init(), 0);                                            // core.h
    ASSERT_EQ(gfx_set_mode(int(GFX_VGA), 320, 200, 0, 0), 0);            // gfx.h
    EXPECT_EQ(gfx_driver_vga.tag, GFX_VGA);                              // vga.h
    Bitmap* b = bitmap_create_depth(8, 64, 64);                          // bitmap.h
    ASSERT_NE(b, nullptr);
    clear(b);
    circlefill(b, 32, 32, 10, 7);                                        // shapes.h
    EXPECT_EQ(getpixel(b, 32, 32), 7);
    blit(b, screen_bitmap, 0, 0, 0, 0, 64, 64);                          // blit.h
    EXPECT_EQ(getpixel(screen_bitmap, 32, 32), 7);
    RleSprite* rle = rle_sprite_create(b);                               // sprite.h
    ASSERT_NE(rle, nullptr);
    rle_sprite_destroy(rle);
    // Three characters at 8 pixels each make 24.
    EXPECT_EQ(text_width(text_font, "abc"), 24);                         // font.h
    const RgbColor red = palette_default[4];
    const int found = palette_find_best_fit(&palette_default, red.r, red.g, red.b);  // palette.h
    // Compares components rather than the index, because another entry holding the same colour
    // would be an equally good fit.
    EXPECT_EQ(palette_default[found].r, red.r);
    EXPECT_EQ(palette_default[found].g, red.g);
    // Static storage keeps the table off the stack.
    static RgbMap rgb;
    rgbmap_create(&rgb, &palette_default, nullptr);                      // colortable.h
    EXPECT_EQ(fixed_to_int(fixed_from_int(3) + fixed_from_int(4)), 7);   // fixmath.h
    FixedMatrix m;
    matrix_get_translation(&m, fixed_from_int(1), 0, 0);                 // matrix.h
    EXPECT_EQ(m.t[0], fixed_from_int(1));
    PolyVertex v{};                                                      // vertex.h
    EXPECT_EQ(v.x, 0);
    // The 10 is the length of the text: 4 characters in "[a]\n" and 6 in "n = 5\n".
    config_set_data("[a]\nn = 5\n", 10);                                 // config.h
    EXPECT_EQ(config_get_int("a", "n", 0), 5);
    EXPECT_STREQ(filename_extension_part("x/y.png"), "png");             // filename.h
    const std::string file = dir.file("d.dat");
    PackFile* f = packfile_open(file.c_str(), "wp");                     // packfile.h
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(datafile_write_header(f, 0), 0);                           // datafile.h
    // Closed before the size is asked for, so that what was written has reached the file.
    packfile_close(f);
    EXPECT_EQ(file_get_size(file.c_str()) > 0, true);
    EXPECT_FALSE(display_has_window());                                  // display.h
    mouse_reset();                                                       // mouse.h
    EXPECT_EQ(joystick_poll(), -1);                                      // joystick.h
    EXPECT_EQ(timer_ms_to_ticks(1000), TIMER_TICKS_PER_SECOND);          // timer.h
    platform_idle();                                                     // platform.h
    bitmap_destroy(b);
    config_cleanup();
    lib_exit();
}
