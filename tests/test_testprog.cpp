// The test program end to end, in process on the manual clock: an input
// script chooses the mode, switches the drawing mode and the MMX menu, opens
// menus and quits; its frames are compared with reference pictures, its
// information lines and ticks checked, and the machine must be back in text
// mode at the BIOS timer rate afterwards. Each processor profile gives its
// processor line; a mode no driver sets is offered for emulation, and the
// emulated screen reaches the real one once a second.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "host/script.h"
#include "platform/interrupts.h"
#include "platform/pit.h"
#include "platform/vesa_cards.h"
#include "platform/video_bios.h"
#include "support/environment.h"
#include "support/fresh_machine.h"
#include "support/gui_fixture.h"
#include "support/image.h"
#include "support/temp_dir.h"
#include "test/test_program.h"


using namespace vintrel;
using vintrel::test::Environment;
using vintrel::test::FreshMachine;
using vintrel::test::Image;
using vintrel::test::TempDir;

namespace {

pc::MachineConfig machine_with(const char* cpu, const char* card = nullptr) {
    pc::MachineConfig config = FreshMachine::manual_config();
    EXPECT_TRUE(pc::cpu_profile_by_name(cpu, &config.cpu)) << cpu;
    if (card) {
        std::string why;
        EXPECT_TRUE(pc::parse_card_profile(card, &config.card, &why)) << why;
    }
    return config;
}

// The program under `script` on `m`. The script ends in a long wait: its
// end would end the process, and the program is to quit by itself.
struct ProgramRun {
    explicit ProgramRun(pc::Machine& m, const std::string& script) {
        env.set("VINTREL_SCREENSHOT_DIR", shots.path().c_str());
        pc::Script parsed;
        std::string error;
        EXPECT_TRUE(pc::parse_script("run.vscript", script + "wait 600000\n", &parsed, &error)) << error;
        player = std::make_unique<pc::ScriptPlayer>(m, std::move(parsed));
        player->start();
        status = test_program_main();
        EXPECT_EQ(player->error(), "");
    }
    void expect_frame(const std::string& name) const {
        Image actual, expected;
        ASSERT_TRUE(vintrel::test::read_png(shots.file(name + ".png"), &actual)) << name;
        const std::string reference = std::string(VINTREL_SOURCE_DIR) + "/tests/reference/" + name + ".png";
        ASSERT_TRUE(vintrel::test::read_png(reference, &expected)) << reference;
        const ::testing::AssertionResult same = vintrel::test::images_equal(actual, expected, name);
        if (!same) vintrel::test::write_image_diff(actual, expected, name);
        EXPECT_TRUE(same);
    }
    Environment env;
    TempDir shots;
    std::unique_ptr<pc::ScriptPlayer> player;
    int status = -1;
};

bool ticked(const MenuItem& item) { return (item.flags & MENU_ITEM_CHECKED) != 0; }

}  // namespace

TEST(TestProgram, TourChoosesAModeSwitchesModesAndQuitsBackToTextMode) {
    FreshMachine m(machine_with("pentium-mmx"));
    ProgramRun run(*m,
                   "wait 300\nkey ENTER\nwait 300\nshot testprog_main_dialog.png\n"
                   // Drawing mode XOR, then MMX off.
                   "key LALT+T\nkey D\nkey X\nwait 100\n"
                   "key LALT+T\nkey X\nwait 100\nshot testprog_mmx_menu.png\nkey DOWN\nkey DOWN\nkey ENTER\n"
                   // Each bar menu opens and closes again.
                   "key LALT+G\nkey ESC\nkey LALT+I\nkey ESC\nkey LALT+M\nkey ESC\nwait 100\n"
                   "key LALT+T\nkey D\nwait 100\nshot testprog_drawing_mode_ticked.png\nkey ESC\nkey ESC\n"
                   "key LALT+T\nkey Q\n");
    EXPECT_EQ(run.status, 0);
    run.expect_frame("testprog_main_dialog");
    run.expect_frame("testprog_mmx_menu");
    run.expect_frame("testprog_drawing_mode_ticked");

    // 640x480 at 8 bits, autodetected: the first driver that sets it.
    EXPECT_EQ(gfx_current_driver->tag, GFX_VESA3);
    EXPECT_STREQ(test_resolution_line, "640x480 (1024x4096), 4096k vram");
    EXPECT_STREQ(test_depth_line, "8 bit (256 color)");
    EXPECT_STREQ(test_caps_line, "Capabilities: scroll, triple buffer");
    EXPECT_STREQ(test_mouse_line, "Mouse has 3 buttons");
    EXPECT_STREQ(test_processor_line, "CPU family: 586 / MMX");
    EXPECT_STREQ(static_cast<const char*>(test_main_dialog[4].data), gfx_current_driver->title);
    EXPECT_EQ(test_origin_x, 160);
    EXPECT_EQ(test_origin_y, 140);

    EXPECT_EQ(test_draw_mode, DRAW_MODE_XOR);
    EXPECT_STREQ(test_menu_bar[0].submenu[1].text, "&Drawing mode (xor)");
    for (int i = 0; i < 6; ++i) EXPECT_EQ(ticked(test_draw_mode_menu[i]), i == 1) << i;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(ticked(test_mmx_menu[i]), i == 2) << i;
    EXPECT_EQ(cpu_info_has_mmx, 0);
    EXPECT_EQ(test_saved_mmx, -1);
    EXPECT_EQ(test_sprite, nullptr) << "the program frees what it made";

    // The library's exit function puts the machine back.
    lib_exit();
    EXPECT_EQ(m->video_bios().mode(), 3);
    EXPECT_EQ(m->pit().reload(), 65536u);
}

TEST(TestProgram, AutodetectMmxRestoresTheDetectedFlags) {
    FreshMachine m(machine_with("k6-2"));
    // Disable 3DNow, then Autodetect again.
    ProgramRun run(*m,
                   "wait 300\nkey ENTER\nwait 300\n"
                   "key LALT+T\nkey X\nkey DOWN\nkey ENTER\nwait 100\n"
                   "key LALT+T\nkey X\nkey ENTER\nwait 100\nkey LALT+T\nkey Q\n");
    EXPECT_EQ(cpu_info_has_mmx, -1);
    EXPECT_EQ(cpu_info_has_3dnow, -1);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(ticked(test_mmx_menu[i]), i == 0) << i;
}

class ProcessorLine : public ::testing::TestWithParam<std::pair<const char*, const char*>> {};

TEST_P(ProcessorLine, EachProfileGivesItsLine) {
    FreshMachine m(machine_with(GetParam().first));
    ProgramRun run(*m, "wait 300\nkey ENTER\nwait 200\nkey LALT+T\nkey Q\n");
    EXPECT_STREQ(test_processor_line, GetParam().second);
    EXPECT_EQ(test_saved_mmx, cpu_info_has_mmx);
    EXPECT_EQ(test_saved_3dnow, cpu_info_has_3dnow);
}

INSTANTIATE_TEST_SUITE_P(
    Profiles, ProcessorLine,
    ::testing::Values(std::pair{"386", "CPU family: 386"}, std::pair{"386-387", "CPU family: 386"},
                      std::pair{"486", "CPU family: 486"}, std::pair{"cx486", "CPU family: 486"},
                      std::pair{"6x86", "CPU family: 586"}, std::pair{"6x86mx", "CPU family: 686 / MMX"},
                      std::pair{"mii", "CPU family: 686 / MMX"}, std::pair{"pentium-mmx", "CPU family: 586 / MMX"},
                      std::pair{"k6-2", "CPU family: 586 / MMX / 3DNow!"}),
    [](const auto& info) {
        std::string name = info.param.first;
        for (char& c : name)
            if (!isalnum(uint8_t(c))) c = '_';
        return name;
    });

TEST(TestProgram, AModeNoDriverSetsIsOfferedForEmulation) {
    // Without a VESA BIOS no driver sets 640x480 above 8 bits, nor the
    // 32-bit real screen emulation needs: the offer, then the fall-back.
    FreshMachine m(machine_with("486", "none"));
    test_mode_depth = 16;
    // "Go for it..." (Enter), then "Sorry" (Enter) for the real screen.
    ProgramRun run(*m, "wait 300\nkey ENTER\nwait 300\nshot testprog_emulation_offer.png\nkey ENTER\nwait 300\n"
                       "key ENTER\nwait 300\nkey LALT+T\nkey Q\n");
    run.expect_frame("testprog_emulation_offer");
    EXPECT_EQ(test_real_screen, nullptr);
    EXPECT_EQ(gfx_current_driver->tag, GFX_VGA) << "the 320x200 fall-back stays";
    EXPECT_STREQ(test_resolution_line, "320x200 (320x200), 64k vram");
}

TEST(TestProgram, CancelInTheModeSelectorEndsTheProgramQuietly) {
    FreshMachine m(machine_with("486"));
    ProgramRun run(*m, "wait 300\nkey ESC\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(timer_installed, 0) << "the library is shut down";
    EXPECT_EQ(keyboard_installed, 0);
    EXPECT_EQ(m->video_bios().mode(), 3);
    EXPECT_EQ(m->pit().reload(), 65536u);
}

TEST(TestProgram, AModeTheDriverCannotSetFallsBackWithTheReason) {
    FreshMachine m(machine_with("486"));
    // From the menu: the VGA driver at 640x480; "Sorry" closes the box.
    ProgramRun run(*m, "wait 300\nkey ENTER\nwait 300\nkey LALT+T\nkey G\nwait 300\nkey DOWN\nkey ENTER\n"
                       "wait 300\nshot testprog_mode_error.png\nkey ENTER\nwait 300\nkey LALT+T\nkey Q\n");
    run.expect_frame("testprog_mode_error");
    EXPECT_EQ(test_mode_card, int(GFX_VGA));
    EXPECT_EQ(gfx_current_driver->tag, GFX_VGA);
    EXPECT_STREQ(test_resolution_line, "320x200 (320x200), 64k vram");
    EXPECT_EQ(test_origin_x, 0);
    EXPECT_EQ(test_origin_y, 0);
}

TEST(TestProgram, TheEmulatedScreenReachesTheRealOneOnceASecond) {
    FreshMachine m(machine_with("486"));
    ASSERT_EQ(lib_init(), 0);
    ASSERT_EQ(timer_install(), 0);
    ASSERT_EQ(timer_add_callback(test_tick, 10), 0);
    test_build_palette(&test_palette);
    ASSERT_EQ(test_emulate_mode(640, 480, 16), 0);
    ASSERT_NE(test_real_screen, nullptr);
    EXPECT_EQ(test_real_screen->ops->depth, 32);
    EXPECT_EQ(screen_bitmap->ops->depth, 16);
    EXPECT_EQ(screen_bitmap->width, 640);
    EXPECT_EQ(screen_bitmap->height, 480);

    const int seconds = test_seconds;
    while (test_seconds == seconds) platform_idle();  // just after a copy
    putpixel(screen_bitmap, 10, 20, color_make_16(255, 0, 0));
    m->interrupts().run_for(pc::PIT_HZ / 2);
    // The card's 32-bit fields are in its own order.
    const int red = color_make_32(255, 0, 0);
    EXPECT_NE(getpixel(test_real_screen, 10, 20), red) << "not before the second is over";
    m->interrupts().run_for(pc::PIT_HZ * 6 / 10);
    EXPECT_EQ(getpixel(test_real_screen, 10, 20), red);

    Bitmap* real = test_real_screen;
    test_end_emulation();
    EXPECT_EQ(test_real_screen, nullptr);
    EXPECT_EQ(screen_bitmap, real);
}

TEST(TestProgram, TranslucentModeBuildsTheEightBitTablesOnce) {
    FreshMachine m(machine_with("486"));
    ASSERT_EQ(lib_init(), 0);
    ASSERT_EQ(gfx_set_mode(int(GFX_VGA), 320, 200, 0, 0), 0);
    test_build_palette(&test_palette);
    palette_set(&test_palette);
    EXPECT_EQ(test_prepare_tables(), GUI_RESULT_REDRAW);
    ASSERT_NE(test_rgb_map, nullptr);
    EXPECT_EQ(current_rgb_map, test_rgb_map);
    EXPECT_EQ(current_color_map, test_trans_table);
    ASSERT_NE(test_light_table, nullptr);
    // The last progress bar stands full on the screen: outline and fill.
    EXPECT_EQ(getpixel(screen_bitmap, 31, 128), test_color(255));
    EXPECT_EQ(getpixel(screen_bitmap, 32 + 200, 135), test_color(1));
    EXPECT_EQ(test_prepare_tables(), 0) << "built once";
    test_free_tables();
}

TEST(TestProgram, ABankedModeNamesItsWindowInTheResolutionLine) {
    FreshMachine m(machine_with("486", "vbe1+win4k"));
    ProgramRun run(*m, "wait 300\nkey ENTER\nwait 300\nkey LALT+T\nkey Q\n");
    EXPECT_EQ(gfx_current_driver->tag, GFX_VESA1);
    EXPECT_STREQ(test_resolution_line, "640x480 (1024x4096), 4096k vram, 64k banks, 4k granularity");
}

TEST(TestProgram, TheHardwareCursorIsReportedThoughThePointerWasHidden) {
    // The accelerated card's driver file, found through VBEAF_PATH.
    TempDir drivers;
    const std::string tool = std::string(VINTREL_BINARY_DIR) + "/tools/make_vbeaf";
    ASSERT_EQ(std::system(("'" + tool + "' '" + drivers.file("vbeaf.drv") + "' >/dev/null").c_str()), 0);
    Environment env;
    env.set("VBEAF_PATH", drivers.path().c_str());
    // No VESA BIOS, so no driver takes the virtual sizes first.
    FreshMachine m(machine_with("486", "none"));
    ProgramRun run(*m, "wait 300\nkey ENTER\nwait 300\nkey LALT+T\nkey Q\n");
    EXPECT_EQ(gfx_current_driver->tag, GFX_VBEAF);
    const std::string caps = test_caps_line;
    EXPECT_EQ(caps.rfind("Capabilities: ", 0), 0u) << caps;
    EXPECT_NE(caps.find("hardware cursor"), std::string::npos) << caps;
    EXPECT_NE(caps.find("hardware acceleration"), std::string::npos) << caps;
}
