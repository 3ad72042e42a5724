// The accelerated driver on the simulated accelerator card: finding and
// checking the driver file, the mode set-up, every accelerated slot against
// the linear routine it replaces (every depth and drawing mode, linear and
// banked), capability bits by the entries present, the hardware cursor
// through the mouse, scrolling and triple buffering. The card runs in strict
// mode: a processor access to video memory while its engine is busy fails
// the case.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/accel_card.h"
#include "platform/accel_driver_file.h"
#include "platform/accel_image.h"
#include "platform/machine.h"
#include "platform/renderer.h"
#include "platform/runtime.h"
#include "drivers/vbeaf_internal.h"
#include "support/fresh_machine.h"
#include "support/temp_dir.h"
#include "vintrel/vintrel.h"

using namespace vintrel;
namespace img = vintrel::pc::accel_image;
using pc::AccelDriverOptions;

namespace {

// The fixture's machine is built from this, so each case runs with the card counting accesses made
// while its engine is busy.
pc::MachineConfig strict_config() {
    pc::MachineConfig config = test::manual_config();
    config.accel_strict = true;
    return config;
}

// Shared ground for the cases: install() writes a driver file and names it in the configuration,
// set_mode() then makes the library load it, and TearDown checks that no access to video memory
// went unsynchronised.
class Vbeaf : public ::testing::Test {
protected:
    void SetUp() override {
        // The configuration the cases change is the one beside the program:
        // a program in a directory of the case's own (not the driver's, where
        // the driver file would be found beside it), so none is left beside
        // the test binary for later runs to read.
        pc::set_executable_path(program_dir.file("program").c_str());
        // The drawing mode and text_background are globals that outlive a case, so both are put
        // back before the next one draws.
        draw_mode_solid();
        text_background = -1;
    }
    // Runs before the fixture's members are destroyed, so the machine and both directories still
    // exist. The violations are read first, ahead of the mode change, so they count only what the
    // case itself did.
    void TearDown() override {
        // Compared for equality, so a deliberate access that went uncounted fails as surely as an
        // accidental one.
        EXPECT_EQ(machine->accel().violations(), made_on_purpose) << "unsynchronised access to video memory";
        gfx_set_mode(GFX_CARD_TEXT, 0, 0, 0, 0);
        draw_mode_solid();
        config_cleanup();  // written back while its directory is still there
    }

    // Writes `bytes` as the driver file and names it in the configuration.
    void install(const std::vector<uint8_t>& bytes) {
        // The path is the same each time, so a second install() in one case replaces the first
        // file and the next set_mode() sees the new one.
        const std::string path = dir.file("vbeaf.drv");
        // The stream is a temporary, destroyed at the end of this statement, so the file is
        // complete and closed before the configuration names it.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    std::streamsize(bytes.size()));
        config_set_string(nullptr, "vbeaf_driver", path.c_str());
    }
    void install(const AccelDriverOptions& options) { install(pc::build_accel_driver_file(options)); }

    // Returns what gfx_set_mode returns, 0 on success and -1 on refusal. The error text is emptied
    // first so that a message printed by a failing check belongs to this attempt and not to an
    // earlier one.
    int set_mode(int depth, int w = 320, int h = 200, int vw = 0, int vh = 0) {
        gfx_set_color_depth(depth);
        lib_error_text[0] = '\0';
        return gfx_set_mode(GFX_VBEAF, w, h, vw, vh);
    }

    // Declared first and therefore destroyed last, after both directories are gone.
    test::FreshMachine machine{strict_config()};
    test::TempDir dir;
    test::TempDir program_dir;
    // The number of violations a case provokes deliberately. TearDown expects exactly this many,
    // so a case that provokes one must set it.
    unsigned made_on_purpose = 0;
};

// ------------------------------------------------------------ mode set-up

TEST_F(Vbeaf, SetsEveryDepthWithTheCardShowingTheClearedScreen) {
    install(AccelDriverOptions{});
    for (int depth : {8, 15, 16, 24, 32}) {
        SCOPED_TRACE(depth);
        ASSERT_EQ(set_mode(depth, 640, 480), 0) << lib_error_text;
        EXPECT_EQ(screen_bitmap->width, 640);
        // The clip edge equals the width, so it is one past the last visible column.
        EXPECT_EQ(screen_bitmap->clip_right, 640);
        EXPECT_EQ(screen_bitmap->clip_bottom, 480);
        EXPECT_EQ(screen_vtable.depth, depth);
        EXPECT_STREQ(gfx_current_driver->description, "Vintrel Accel 2D, linear, accel");
        EXPECT_TRUE(machine->accel().display_active());
        pc::Frame frame;
        pc::render_frame(*machine, frame);
        EXPECT_EQ(frame.width, 640);
        EXPECT_EQ(frame.height, 480);
    }
    gfx_set_mode(GFX_CARD_TEXT, 0, 0, 0, 0);
    EXPECT_FALSE(machine->accel().display_active());
}

TEST_F(Vbeaf, FindsTheFileByTheConfiguredDirectoryAndByVbeafPath) {
    // Written by hand instead of through install(), which would put the full file name into the
    // configuration; here the library has to find the name inside a directory.
    const std::vector<uint8_t> file = pc::build_accel_driver_file(AccelDriverOptions{});
    std::ofstream(dir.file("vbeaf.drv"), std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    // A directory, with and without a separator at its end.
    for (const std::string& setting : {dir.path(), dir.path() + "/"}) {
        config_set_string(nullptr, "vbeaf_driver", setting.c_str());
        EXPECT_EQ(set_mode(8), 0) << setting << ": " << lib_error_text;
    }
    // Nothing configured: the environment's directory.
    config_set_string(nullptr, "vbeaf_driver", "");
    // The environment belongs to the whole process, so the variable is removed again below. Its
    // removal also sets up the last check, where neither source leads to a file and the mode is
    // refused.
    setenv("VBEAF_PATH", dir.path().c_str(), 1);
    EXPECT_EQ(set_mode(8), 0) << lib_error_text;
    unsetenv("VBEAF_PATH");
    EXPECT_EQ(set_mode(8), -1);
    EXPECT_STREQ(lib_error_text, "Can't find VBEAF.DRV");
}

TEST_F(Vbeaf, DescribesExtensionLevelsAndLayout) {
    struct Case {
        const char* name;
        AccelDriverOptions options;
        const char* description;
    };
    // Options for a vendor whose description also reports an extension level. `answer` is what the
    // driver's initialisation returns and `ext` says whether the extension entry exists.
    auto kestrix = [](uint32_t answer, bool ext) {
        AccelDriverOptions o;
        o.vendor = "Kestrix Accel 2D";
        o.oem_ext = ext;
        o.init_answer = answer;
        return o;
    };
    AccelDriverOptions banked;
    banked.linear = false;
    banked.banked = true;
    AccelDriverOptions far = kestrix(pc::accel_init_answer(3), true);
    far.hptr_table = true;
    AccelDriverOptions plain_unaccelerated = kestrix(0, false);
    plain_unaccelerated.accelerated = false;
    // The init answer is read as four ASCII characters. 0x45583037 spells EX07 and is described as
    // ex07; 0x45584137 spells EXA7, whose third character is no decimal digit, and is described as
    // noex.
    const Case cases[] = {
        {"no extension entry", kestrix(0, false), "Kestrix Accel 2D, linear, Kestrix noex, accel"},
        {"EX07", kestrix(0x45583037, true), "Kestrix Accel 2D, linear, Kestrix ex07, accel"},
        {"EXA7 is no level", kestrix(0x45584137, true), "Kestrix Accel 2D, linear, Kestrix noex, accel"},
        {"far pointers", far, "Kestrix Accel 2D, linear, Kestrix ex03, farptr, accel"},
        {"banked", banked, "Vintrel Accel 2D, banked, accel"},
        {"no acceleration", plain_unaccelerated, "Kestrix Accel 2D, linear, Kestrix noex, noaccel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        install(c.options);
        ASSERT_EQ(set_mode(8), 0) << lib_error_text;
        EXPECT_STREQ(gfx_current_driver->description, c.description);
        // A pixel written and read back shows that the mode is usable as well as described, with
        // banked memory as with linear.
        putpixel(screen_bitmap, 3, 4, 77);
        EXPECT_EQ(getpixel(screen_bitmap, 3, 4), 77);
    }
}

TEST_F(Vbeaf, RefusesWhatTheModeCannotDo) {
    struct Case {
        const char* name;
        AccelDriverOptions options;
        int w, h, vw, vh;
        const char* message;
    };
    // Each of these options breaks one thing, so the message can be tied to one cause.
    AccelDriverOptions no_scroll;
    no_scroll.virtual_scroll = false;
    AccelDriverOptions no_accel;
    no_accel.accelerated = false;
    AccelDriverOptions pnp;
    pnp.plug_and_play_result = 1;
    AccelDriverOptions absent;
    absent.init_driver_result = 7;
    // The sizes matter: 1024 is wider than the 640 shown, 960 lines are more than the 480 shown
    // and so need scrolling, and 640 by 30000 at one byte a pixel asks for 19,200,000 bytes.
    const Case cases[] = {
        {"wide virtual screen", AccelDriverOptions{}, 640, 480, 1024, 480,
         "SciTech VBE/AF drivers do not support wide virtual screens"},
        {"no such resolution", AccelDriverOptions{}, 512, 384, 0, 0, "Resolution not supported"},
        {"no virtual scrolling", no_scroll, 640, 480, 640, 960, "Hardware scrolling not supported"},
        {"not accelerated", no_accel, 640, 480, 0, 0, "Hardware acceleration not available"},
        {"too tall", AccelDriverOptions{}, 640, 480, 640, 30000, "Insufficient video memory"},
        {"plug and play", pnp, 640, 480, 0, 0, "VBE/AF Plug and Play initialisation failed"},
        {"device", absent, 640, 480, 0, 0, "VBE/AF device not present"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        install(c.options);
        // Calls gfx_set_mode directly, so the error text is not emptied between cases. The
        // messages in the table all differ, so one left over from the previous case cannot satisfy
        // the next.
        gfx_set_color_depth(8);
        EXPECT_EQ(gfx_set_mode(GFX_VBEAF, c.w, c.h, c.vw, c.vh), -1);
        EXPECT_STREQ(lib_error_text, c.message);
        // A refusal must not leave the card's display switched on, wherever in the set-up it
        // happens.
        EXPECT_FALSE(machine->accel().display_active());
    }
}

// ------------------------------------------------------------ malformed files

TEST_F(Vbeaf, RefusesMalformedDriverFilesWithAClearMessage) {
    const std::vector<uint8_t> good = pc::build_accel_driver_file(AccelDriverOptions{});
    // Applies `change` to a fresh copy of the good file, so damage never carries over from one
    // case to the next.
    auto with = [&](auto change) {
        std::vector<uint8_t> f = good;
        change(f);
        return f;
    };
    auto put = [](std::vector<uint8_t>& f, uint32_t offset, uint32_t v) { img::put32(f.data(), offset, v); };
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        const char* message;  // the end of lib_error_text
    };
    // The offsets probe different edges. 0x7FFFFFF0 is far past the end; 0xFFFFFFFC is -4 in 32
    // bits, so adding it to a base wraps round to just below the image; size - 4 starts inside the
    // image but leaves only four bytes there. Cutting the file at HEADER_BYTES keeps a whole
    // header whose entries point at nothing.
    const Case cases[] = {
        {"signature", with([](auto& f) { f[3] = 'X'; }), "Bad VBE/AF driver ID string"},
        {"version", with([&](auto& f) { put(f, img::VERSION, 0x1FF); }),
         "Obsolete VBE/AF version (need 2.0 or greater)"},
        {"truncated header", std::vector<uint8_t>(good.begin(), good.begin() + 500),
         "VBE/AF driver file is too short for its header"},
        {"truncated stubs", std::vector<uint8_t>(good.begin(), good.begin() + img::HEADER_BYTES),
         "VBE/AF driver entry point lies outside the driver image"},
        {"init entry out of range", with([&](auto& f) { put(f, img::INIT_DRIVER, 0x7FFFFFF0); }),
         "VBE/AF driver entry point lies outside the driver image"},
        {"plug and play entry wrapping", with([&](auto& f) { put(f, img::PLUG_AND_PLAY_INIT, 0xFFFFFFFC); }),
         "VBE/AF driver entry point lies outside the driver image"},
        {"drawing entry out of range", with([&](auto& f) { put(f, img::DRAW_RECT, uint32_t(f.size()) - 4); }),
         "VBE/AF driver entry point lies outside the driver image"},
        {"mode list out of range", with([&](auto& f) { put(f, img::AVAILABLE_MODES, 0x00F00000); }),
         "VBE/AF mode list lies outside the driver image"},
        {"mode list unterminated", with([&](auto& f) {
             // Overwrites each 16-bit word from the start of the list to the end of the file with
             // 0x0100, so no terminator is left to stop at. The test at + 2 <= size keeps the last
             // write inside the vector.
             const uint32_t list = img::get32(f.data(), img::AVAILABLE_MODES);
             for (uint32_t at = list; at + 2 <= f.size(); at += 2) img::put16(f.data(), at, 0x0100);
         }),
         "VBE/AF mode list runs past the end of the driver image"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        install(c.file);
        EXPECT_EQ(set_mode(8), -1);
        const std::string text = lib_error_text;
        const std::string want = c.message;
        // Has to be an ASSERT: if the text were shorter than the wanted ending, the unsigned
        // subtraction in the next line would wrap and substr would throw. Only the ending is
        // compared because the file's path can come before it.
        ASSERT_GE(text.size(), want.size()) << text;
        EXPECT_EQ(text.substr(text.size() - want.size()), want) << text;
        EXPECT_FALSE(machine->accel().display_active());
    }
    // A file is named in the messages about its contents.
    install(std::vector<uint8_t>(good.begin(), good.begin() + 500));
    // The result is ignored because the loop has already shown this file refused; only the text
    // matters here.
    set_mode(8);
    EXPECT_NE(std::string(lib_error_text).find(dir.file("vbeaf.drv")), std::string::npos) << lib_error_text;
}

TEST_F(Vbeaf, CallsNothingButStubsInsideTheImage) {
    // The platform refuses entries outside the image's own block and bytes
    // that are no stub, whatever the header says.
    std::vector<uint8_t> file = pc::build_accel_driver_file(AccelDriverOptions{});
    // Entries are passed as 32-bit addresses and checked against the block that holds the image,
    // so the copy has to come from platform_low_alloc and not stay in the vector.
    auto* image = static_cast<uint8_t*>(platform_low_alloc(file.size()));
    std::memcpy(image, file.data(), file.size());
    const uintptr_t base = reinterpret_cast<uintptr_t>(image);
    const uintptr_t args[] = {base, 0};
    const uint32_t b32 = uint32_t(base);
    const uint32_t pnp = b32 + img::get32(image, img::PLUG_AND_PLAY_INIT);
    // The control: the right stub, under its own header word, with the image's base as argument,
    // is run and returns 0. The refusals below, 0xFFFFFFFF each, change one of these at a time.
    EXPECT_EQ(platform_call_driver(pnp, img::PLUG_AND_PLAY_INIT, args, 1), 0u);
    // Four bytes before the end: the address is inside the block, but a stub starting there would
    // run out of it.
    EXPECT_EQ(platform_call_driver(b32 + uint32_t(file.size()) - 4, img::PLUG_AND_PLAY_INIT, args, 1), 0xFFFFFFFFu);
    EXPECT_EQ(platform_call_driver(b32 + 20, img::PLUG_AND_PLAY_INIT, args, 1), 0xFFFFFFFFu);  // the vendor name
    EXPECT_EQ(platform_call_driver(b32 - 64, img::PLUG_AND_PLAY_INIT, args, 1), 0xFFFFFFFFu);
    // Another function's stub under this header word.
    EXPECT_EQ(platform_call_driver(pnp, img::INIT_DRIVER, args, 1), 0xFFFFFFFFu);
    // The stub and the header word are right here, but the first argument is not the start of the
    // image, and that alone is enough for a refusal.
    const uintptr_t elsewhere[] = {base + 8};
    EXPECT_EQ(platform_call_driver(pnp, img::PLUG_AND_PLAY_INIT, elsewhere, 1), 0xFFFFFFFFu);
    platform_low_free(image);
}

// ------------------------------------------------------------ drawing

// The same drawing on the screen and on a memory bitmap of its depth.
struct Scene {
    int depth;
    std::vector<uint32_t> colours;
    Bitmap* sprite = nullptr;   // system memory, with transparent pixels
    Bitmap* pattern = nullptr;  // 8x8
    Bitmap* wide_pattern = nullptr;

    // Builds colours and source bitmaps from fixed formulas, so two runs at one depth draw the
    // same picture and a reported difference can be reproduced.
    explicit Scene(int d) : depth(d) {
        // Keeps colours within the bits a pixel can hold, since getpixel could not return more. At
        // depth 32 the top byte stays zero, as at 24.
        const uint32_t mask = d == 8 ? 0xFF : d == 15 ? 0x7FFF : d == 16 ? 0xFFFF : 0xFFFFFF;
        // The product wraps in 32 bits, is shifted right by 7 and then masked. For k = 1,
        // 0x9E3779B1 >> 7 is 0x13C6EF3, which gives 0xF3 at depth 8 and 0x6EF3 at depth 16.
        for (uint32_t k = 1; k <= 12; ++k) colours.push_back((k * 0x9E3779B1u >> 7) & mask);
        sprite = bitmap_create_depth(d, 20, 14);
        const int transparent = gfx_vtable_for_depth(d)->mask_pixel;
        // Makes a pixel transparent where x + y is a multiple of 3, so each row mixes gaps and
        // colour: (0, 0) is a gap, (1, 0) has colours[0] and (1, 1) has colours[1].
        for (int y = 0; y < 14; ++y)
            for (int x = 0; x < 20; ++x)
                putpixel(sprite, x, y, (x + y) % 3 == 0 ? transparent : int(colours[size_t((x * y) % 12)]));
        pattern = bitmap_create_depth(d, 8, 8);
        wide_pattern = bitmap_create_depth(d, 16, 8);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 16; ++x) {
                // Bit 1 of x ^ y makes a chequer of 2 by 2 blocks: (0, 0) and (2, 2) are coloured,
                // (2, 0) is a gap. Coloured pixels take entries 3 to 7 by column, so a pattern
                // drawn shifted or mirrored shows.
                const int v = (x ^ y) & 2 ? (d == 8 ? 0 : transparent) : int(colours[size_t(x % 5 + 3)]);
                // The 8-wide pattern is the left half of the 16-wide one.
                if (x < 8) putpixel(pattern, x, y, v);
                putpixel(wide_pattern, x, y, v);
            }
    }
    ~Scene() {
        bitmap_destroy(sprite);
        bitmap_destroy(pattern);
        bitmap_destroy(wide_pattern);
    }
    // Wraps at the twelve colours, so any k from 0 up is valid.
    int c(int k) const { return int(colours[size_t(k % 12)]); }

    // Covers the awkward geometry as well as the plain: ends given right to left, lines beginning
    // left of or above the bitmap, one wholly to the right of it, rectangles with swapped corners
    // or running past the edge. The bitmap's clipping must cope with each.
    void shapes(Bitmap* b) const {
        hline(b, 5, 10, 200, c(1));
        hline(b, 250, 12, 20, c(2));
        hline(b, -30, 14, 400, c(3));
        vline(b, 7, -5, 150, c(4));
        vline(b, 318, 190, 2, c(5));
        line(b, 10, 10, 300, 190, c(6));
        line(b, 300, 5, 20, 100, c(7));
        line(b, -20, 50, 100, 60, c(8));
        line(b, 40, 30, 40, 130, c(9));
        line(b, 60, 33, 160, 33, c(10));
        line(b, 400, 10, 500, 90, c(11));
        rectfill(b, 30, 40, 120, 90, c(0));
        rectfill(b, 310, 190, 400, 300, c(1));
        rectfill(b, 140, 160, 100, 120, c(2));
    }
    // Must agree with the switch in step(): cases 0 to 8 and the default as step 9. A higher count
    // would repeat the default; a lower one would drop steps without a failure.
    static constexpr int STEPS = 10;
    // Step `k` of the picture; compared after each, so no step hides another.
    void step(Bitmap* b, int k) const {
        // Indexed by k - 3, so step 3 draws with XOR and step 6 with the masked pattern.
        static constexpr int modes[] = {DRAW_MODE_XOR, DRAW_MODE_COPY_PATTERN, DRAW_MODE_SOLID_PATTERN,
                                        DRAW_MODE_MASKED_PATTERN};
        switch (k) {
        case 0:
            // Paints the bitmap first, so the screen and the memory bitmap start equal whatever
            // they held; the later steps draw over what is already there.
            fill_all(b, c(11));
            shapes(b);
            break;
        case 1:
            // Text is cut at the left, right and top edges, both with a background colour and
            // without. The background is global and goes back to -1, or the next bitmap drawn
            // would start with a different setting.
            textout(b, &font_builtin, "Hello, accelerated world", -4, 100, c(3));
            text_background = c(5);
            textout(b, &font_builtin, "Cut at the edge", 250, 150, c(4));
            textout(b, &font_builtin, "Top", 60, -3, c(6));
            text_background = -1;
            break;
        case 2:
            draw_sprite(b, sprite, 100, 120);
            draw_sprite(b, sprite, -5, 190);
            masked_blit(sprite, b, 2, 1, 200, 20, 16, 12);
            blit(sprite, b, 0, 0, 150, 150, 20, 14);
            // Source and destination overlap in both copies. The first moves down and right, the
            // second up and left, so a copy that runs in one fixed direction would read pixels it
            // had already overwritten in one of them.
            blit(b, b, 0, 0, 40, 45, 100, 60);
            blit(b, b, 50, 50, 20, 30, 120, 70);
            break;
        case 3:
        case 4:
        case 5:
        case 6:
            // The origin (3, 5) is no multiple of 8, so a driver that ignored the pattern's offset
            // would draw a visibly shifted picture.
            draw_mode_set(modes[k - 3], pattern, 3, 5);
            shapes(b);
            draw_mode_solid();
            break;
        case 7:
            // A 16-wide pattern is not the 8 by 8 the card takes, so the screen's slots go back to
            // the linear routines and these calls check the fallback.
            draw_mode_set(DRAW_MODE_COPY_PATTERN, wide_pattern, 1, 2);
            hline(b, 0, 60, 319, c(7));
            rectfill(b, 200, 100, 260, 140, c(8));
            draw_mode_solid();
            break;
        case 8:
            bitmap_set_clip(b, 20, 15, 290, 180);
            shapes(b);
            textout(b, &font_builtin, "Clipped text runs on and on past the right edge", 12, 170, c(9));
            draw_sprite(b, sprite, 280, 175);
            // Restores the full area of a 320 by 200 bitmap. The numbers are fixed, so step() is
            // meant for bitmaps showing that size.
            bitmap_set_clip(b, 0, 0, 319, 199);
            break;
        default:
            // Repeats the fill of step 0, but with a clip rectangle set, which shows whether the
            // accelerated fill keeps to the same area as the linear one.
            bitmap_set_clip(b, 20, 15, 290, 180);
            fill_all(b, c(2));
            shapes(b);
            bitmap_set_clip(b, 0, 0, 319, 199);
            break;
        }
    }
};

// The first difference between the screen and `expected`, or "".
std::string compare(Bitmap* screen, Bitmap* expected) {
    // Takes its limits from `expected`, because the screen bitmap can have more lines than the
    // visible ones.
    for (int y = 0; y < expected->height; ++y)
        for (int x = 0; x < expected->width; ++x) {
            const int s = getpixel(screen, x, y), e = getpixel(expected, x, y);
            if (s != e) {
                char text[96];
                std::snprintf(text, sizeof text, "(%d, %d): screen %#x, linear %#x", x, y, unsigned(s), unsigned(e));
                return text;
            }
        }
    return "";
}

// Adds the parameters to the fixture: the depth, and whether video memory is banked instead of
// linear.
class VbeafDrawing : public Vbeaf, public ::testing::WithParamInterface<std::tuple<int, bool>> {};

// Draws each step on the screen and on a memory bitmap of the same depth, then compares them pixel
// by pixel. The memory bitmap goes through the linear routines and so serves as the reference.
TEST_P(VbeafDrawing, EverySlotDrawsWhatTheLinearRoutineDraws) {
    const auto [depth, banked] = GetParam();
    AccelDriverOptions options;
    options.linear = !banked;
    options.banked = banked;
    install(options);
    ASSERT_EQ(set_mode(depth), 0) << lib_error_text;
    // Checked before drawing, because slots left at the linear routines would give a matching
    // picture and prove nothing about the card.
    EXPECT_EQ(screen_vtable.hline, vbeaf_hline);
    EXPECT_EQ(screen_vtable.draw_text_fixed, vbeaf_text_fixed);

    Scene scene(depth);
    Bitmap* expected = bitmap_create_depth(depth, 320, 200);
    for (int k = 0; k < Scene::STEPS; ++k) {
        scene.step(screen_bitmap, k);
        scene.step(expected, k);
        ASSERT_EQ(compare(screen_bitmap, expected), "") << "step " << k;
    }
    // What the card shows is what the program drew.
    pc::Frame frame;
    pc::render_frame(*machine, frame);
    ASSERT_EQ(frame.width, 320);
    // A second guard against a silent fallback: the card's engine must have done a good share of
    // the work itself.
    EXPECT_GT(machine->accel().engine().operations(), 100u);
    bitmap_destroy(expected);
}

INSTANTIATE_TEST_SUITE_P(Depths, VbeafDrawing,
                         ::testing::Combine(::testing::Values(8, 15, 16, 24, 32), ::testing::Bool()),
                         [](const auto& info) {
                             // Gives names such as 15_banked, so a failure tells its depth and
                             // layout without counting parameters.
                             return std::to_string(std::get<0>(info.param)) +
                                    (std::get<1>(info.param) ? "_banked" : "_linear");
                         });

// Follows the vtable and the engine's mixes through mode changes. The slots are chosen when the
// mode is set, so a drawing call need not test the mode itself.
TEST_F(Vbeaf, ModeDependentSlotsFollowTheDrawingMode) {
    install(AccelDriverOptions{});
    ASSERT_EQ(set_mode(16), 0) << lib_error_text;
    Scene scene(16);
    const auto& saved = vbeaf_saved_ops;
    EXPECT_EQ(screen_vtable.rectfill, vbeaf_rectfill);
    EXPECT_EQ(screen_vtable.triangle, vbeaf_triangle);
    draw_mode_set(DRAW_MODE_COPY_PATTERN, scene.wide_pattern, 0, 0);
    // The card cannot take the 16-wide pattern, so these slots return to the saved routines. The
    // triangle slot has no such routine behind it and becomes null.
    EXPECT_EQ(screen_vtable.hline, saved.hline);
    EXPECT_EQ(screen_vtable.rectfill, saved.rectfill);
    EXPECT_EQ(screen_vtable.triangle, nullptr);
    draw_mode_set(DRAW_MODE_MASKED_PATTERN, scene.pattern, 0, 0);
    EXPECT_EQ(screen_vtable.hline, vbeaf_hline);
    // Read directly after the mode change with no drawing in between, so the mixes must be
    // programmed by the change itself and not by the next drawing call.
    EXPECT_EQ(machine->accel().engine().back_mix(), 4);
    draw_mode_xor(1);
    EXPECT_EQ(machine->accel().engine().fore_mix(), 3);
    EXPECT_EQ(machine->accel().engine().back_mix(), 3);
    // Filling the clip rectangle replaces, and the mixes come back.
    clear(screen_bitmap);
    EXPECT_EQ(getpixel(screen_bitmap, 5, 5), 0);
    EXPECT_EQ(machine->accel().engine().fore_mix(), 3);
    // Also ends the use of the scene's patterns while they still exist; they are destroyed when
    // the case returns.
    draw_mode_solid();
    EXPECT_EQ(screen_vtable.hline, vbeaf_hline);
    EXPECT_EQ(screen_vtable.line, vbeaf_line);
}

// The return value tells the caller what is left to do: 0 hands the triangle back, 1 means it lies
// outside the clip rectangle, and -1 means it has been dealt with.
TEST_F(Vbeaf, TrianglesGoToTheTrapezoidEntryOrBackToTheCaller) {
    install(AccelDriverOptions{});
    ASSERT_EQ(set_mode(8), 0) << lib_error_text;
    // The rectangle starts at (10, 10), which is why x = 5 in the first triangle counts as a
    // vertex to the left and y = 1 to 3 in the second as wholly above.
    bitmap_set_clip(screen_bitmap, 10, 10, 299, 189);
    EXPECT_EQ(vbeaf_triangle(screen_bitmap, 5, 50, 50, 20, 60, 80, 9), 0);     // one vertex left
    EXPECT_EQ(vbeaf_triangle(screen_bitmap, 20, 1, 50, 2, 60, 3, 9), 1);       // wholly above
    EXPECT_EQ(vbeaf_triangle(screen_bitmap, 20, 40, 50, 40, 60, 40, 9), -1);   // flat: nothing
    EXPECT_EQ(getpixel(screen_bitmap, 50, 40), 0);
    // At y = 60, 40 of the 100 lines down, the edges have moved in to x = 40 and x = 100. So (70,
    // 60) is filled while (20, 60), directly below the left corner, is not.
    EXPECT_EQ(vbeaf_triangle(screen_bitmap, 20, 20, 120, 20, 70, 120, 9), -1);  // flat top
    EXPECT_EQ(getpixel(screen_bitmap, 70, 60), 9);
    EXPECT_EQ(getpixel(screen_bitmap, 20, 60), 0);
    // A general triangle covers about what the software one does.
    triangle(screen_bitmap, 150, 30, 280, 90, 180, 170, 5);
    Bitmap* expected = bitmap_create_depth(8, 320, 200);
    clear(expected);
    triangle(expected, 150, 30, 280, 90, 180, 170, 5);
    int accelerated = 0, software = 0, differ = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            // Colour 5 keeps this triangle apart from the earlier one, which was drawn in 9.
            const bool a = getpixel(screen_bitmap, x, y) == 5, s = getpixel(expected, x, y) == 5;
            accelerated += a;
            software += s;
            differ += a != s;
        }
    // The triangle's area is 8200 pixels, so a blank picture cannot pass. The limit below is a
    // twentieth of the software's count, about 410 pixels, enough for different rounding along
    // three edges.
    EXPECT_GT(software, 5000);
    EXPECT_LT(differ, software / 20) << accelerated << " against " << software;
    bitmap_destroy(expected);
}

// Leaves out one driver entry at a time and expects that entry's capability bits to go, the others
// to stay, and the picture to remain the same.
TEST_F(Vbeaf, CapabilityBitsAndSlotsFollowTheEntriesPresent) {
    struct Case {
        const char* without;
        int32_t caps_gone;
    };
    const Case cases[] = {
        {"DrawScan", GFX_HW_HLINE | GFX_HW_HLINE_XOR},
        {"DrawPattScan", GFX_HW_HLINE_SOLID_PATTERN},
        {"DrawColorPattScan", GFX_HW_HLINE_COPY_PATTERN},
        {"DrawLine", GFX_HW_LINE | GFX_HW_LINE_XOR},
        {"DrawRect", GFX_HW_FILL | GFX_HW_FILL_XOR},
        {"DrawPattRect", GFX_HW_FILL_SOLID_PATTERN},
        {"DrawColorPattRect", GFX_HW_FILL_COPY_PATTERN},
        {"DrawTrap", GFX_HW_TRIANGLE | GFX_HW_TRIANGLE_XOR},
        {"PutMonoImage", GFX_HW_TEXTOUT_FIXED},
        {"BitBlt", GFX_HW_VRAM_BLIT},
        {"BitBltSys", GFX_HW_MEM_BLIT},
        {"SrcTransBlt", GFX_HW_VRAM_BLIT_MASKED},
        {"SrcTransBltSys", GFX_HW_MEM_BLIT_MASKED},
    };
    install(AccelDriverOptions{});
    ASSERT_EQ(set_mode(8), 0);
    const int32_t all = gfx_caps;
    // Each bit must be present with the complete driver, otherwise its absence later would prove
    // nothing.
    for (const Case& c : cases) EXPECT_EQ(all & c.caps_gone, c.caps_gone) << c.without;
    Scene scene(8);
    Bitmap* expected = bitmap_create_depth(8, 320, 200);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.without);
        AccelDriverOptions o;
        o.without.push_back(pc::accel_entry_offset(c.without));
        install(o);
        ASSERT_EQ(set_mode(8), 0) << lib_error_text;
        EXPECT_EQ(gfx_caps & c.caps_gone, 0);
        // Adding the lost bits back must give the full set, so no unrelated bit went with them.
        // The cursor bit is taken from the current value, which lets it be on here even if it was
        // off when `all` was read.
        EXPECT_EQ(gfx_caps | c.caps_gone, all | (gfx_caps & GFX_HW_CURSOR));
        // Whatever is left to the software still draws the same picture.
        for (int k = 0; k < Scene::STEPS; ++k) {
            // Both bitmaps still hold the previous case's picture; step 0 repaints them, so they
            // start equal again.
            scene.step(screen_bitmap, k);
            scene.step(expected, k);
            ASSERT_EQ(compare(screen_bitmap, expected), "") << "step " << k;
        }
    }
    bitmap_destroy(expected);
    AccelDriverOptions o;
    o.without.push_back(pc::accel_entry_offset("BitBlt"));
    install(o);
    ASSERT_EQ(set_mode(8), 0);
    // The missing BitBlt must show in the vtable as well as in the bits, both in the copy routine
    // and in accel_self_copy.
    EXPECT_NE(screen_vtable.copy_within, vbeaf_copy_within);
    EXPECT_EQ(screen_vtable.accel_self_copy, 0);
}

TEST_F(Vbeaf, RowFunctionsFollowTheIdleEntries) {
    struct Case {
        std::vector<const char*> without;
        RowFunction rows;
    };
    // Losing EnableDirectAccess alone changes nothing, because WaitTillIdle can still do the
    // waiting. With both gone there is nothing to wait with, and rows come from the plain linear
    // function.
    const Case cases[] = {
        {{}, vbeaf_row_linear_wait},
        {{"EnableDirectAccess"}, vbeaf_row_linear_wait},
        {{"EnableDirectAccess", "WaitTillIdle"}, linear_row_address},
    };
    for (const Case& c : cases) {
        AccelDriverOptions o;
        for (const char* name : c.without) o.without.push_back(pc::accel_entry_offset(name));
        install(o);
        ASSERT_EQ(set_mode(8), 0);
        EXPECT_EQ(screen_bitmap->line_for_write, c.rows);
        rectfill(screen_bitmap, 0, 0, 9, 9, 3);
        EXPECT_EQ(getpixel(screen_bitmap, 4, 4), 3);
    }
}

// ------------------------------------------------------------ strict mode

TEST_F(Vbeaf, StrictModeReportsTheProcessorTouchingBusyVideoMemory) {
    install(AccelDriverOptions{});
    ASSERT_EQ(set_mode(8), 0);
    // Leaves the engine busy, which the next check confirms; otherwise the raw write would be no
    // violation.
    rectfill(screen_bitmap, 0, 0, 50, 50, 7);
    EXPECT_TRUE(machine->accel().engine_busy());
    // What a routine that forgot the row function would do.
    volatile uint8_t* raw = screen_bitmap->rows[3];
    raw[3] = 9;
    EXPECT_EQ(machine->accel().violations(), 1u);
    // The access is counted but not suppressed: the byte arrives, and the count is still 1 further
    // down.
    EXPECT_EQ(raw[3], 9);
    // Through the row function the processor waits first.
    rectfill(screen_bitmap, 0, 0, 50, 50, 7);
    // line_for_write waits for the engine and then returns the row's address, so the same write as
    // before is not counted.
    screen_bitmap->line_for_write(screen_bitmap, 3)[3] = 9;
    EXPECT_EQ(machine->accel().violations(), 1u);
    EXPECT_FALSE(machine->accel().engine_busy());
    // Tells TearDown to expect the single access made above.
    made_on_purpose = 1;
}

// ------------------------------------------------------------ display

TEST_F(Vbeaf, ScrollsAndQueuesDisplayStarts) {
    install(AccelDriverOptions{});
    ASSERT_EQ(set_mode(8, 320, 200, 320, 600), 0) << lib_error_text;
    EXPECT_NE(gfx_caps & GFX_CAN_SCROLL, 0);
    EXPECT_NE(gfx_caps & GFX_CAN_TRIPLE_BUFFER, 0);
    EXPECT_GE(screen_bitmap->height, 600);
    // Clipping stays at the first visible page although the bitmap is three times as tall, so
    // drawing on the others needs a wider clip.
    EXPECT_EQ(screen_bitmap->clip_bottom, 200);
    EXPECT_EQ(gfx_scroll(0, 200), 0);
    EXPECT_EQ(machine->accel().display_y(), 200);
    EXPECT_EQ(gfx_queue_scroll(0, 400), 0);
    EXPECT_EQ(gfx_scroll_pending(), -1);
    // Moves the simulated clock on by 34090 ticks of the 1193182 Hz timer, about 29 ms. That is
    // longer than a frame at 60 Hz, so the queued start has been taken up when it is asked for
    // again.
    machine->clock().advance(1193182 / 35);
    EXPECT_EQ(gfx_scroll_pending(), 0);

    AccelDriverOptions no_triple;
    no_triple.triple_buffer = false;
    install(no_triple);
    ASSERT_EQ(set_mode(8, 320, 200, 320, 600), 0);
    EXPECT_EQ(gfx_caps & GFX_CAN_TRIPLE_BUFFER, 0);
    // The capability bit and the hook go together, so a program testing either gets the same
    // answer.
    EXPECT_EQ(gfx_current_driver->hook_queue_scroll, nullptr);
}

TEST_F(Vbeaf, PaletteReachesTheCard) {
    install(AccelDriverOptions{});
    ASSERT_EQ(set_mode(8), 0);
    Palette p{};
    p[5] = RgbColor{63, 32, 1, 0};
    palette_set(&p);
    putpixel(screen_bitmap, 1, 1, 5);
    pc::Frame frame;
    pc::render_frame(*machine, frame);
    // Components run from 0 to 63 and are widened by (v << 2) | (v >> 4): 63 becomes 0xFF, 32
    // becomes 0x82 and 1 becomes 0x04, giving 0xFF8204 as red, green and blue.
    EXPECT_EQ(frame.at(1, 1), 0xFF8204u);
}

// ------------------------------------------------------------ hardware cursor

TEST_F(Vbeaf, PointerImagesTheHardwareCanShow) {
    install(AccelDriverOptions{});
    ASSERT_EQ(set_mode(16), 0);
    Bitmap* image = bitmap_create_depth(16, 12, 12);
    const int mask = screen_vtable.mask_pixel;
    // Three vertical bands of four columns: transparent, black and white. That is as much as the
    // cursor can show, since it has one bit for opaque and one to choose between two colours.
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x) putpixel(image, x, y, x < 4 ? mask : x < 8 ? 0 : 0xFFFF);
    EXPECT_EQ(vbeaf_set_pointer_image(image, 2, 3), 0);
    const auto& cursor = machine->accel().cursor();
    EXPECT_EQ(cursor.hot_x, 2);
    EXPECT_EQ(cursor.hot_y, 3);
    // Row 0: columns 4-11 opaque, 8-11 in the main colour (MSB leftmost).
    const auto* and_bytes = reinterpret_cast<const uint8_t*>(cursor.and_mask);
    const auto* xor_bytes = reinterpret_cast<const uint8_t*>(cursor.xor_mask);
    EXPECT_EQ(and_bytes[0], 0x0F);
    EXPECT_EQ(and_bytes[1], 0xF0);
    EXPECT_EQ(xor_bytes[0], 0x00);
    EXPECT_EQ(xor_bytes[1], 0xF0);
    EXPECT_EQ(cursor.red, 255);
    // Replaces a transparent pixel, so the image now has three opaque colours and one bit can no
    // longer tell them apart. The caller gets -1 and has to draw the pointer another way.
    putpixel(image, 0, 0, 0x1234);  // a third colour
    EXPECT_EQ(vbeaf_set_pointer_image(image, 0, 0), -1);
    bitmap_destroy(image);
    Bitmap* wide = bitmap_create_depth(16, 33, 8);
    EXPECT_EQ(vbeaf_set_pointer_image(wide, 0, 0), -1);
    bitmap_destroy(wide);
}

TEST_F(Vbeaf, TheMouseUsesTheHardwareCursorWhenOffered) {
    install(AccelDriverOptions{});
    ASSERT_EQ(set_mode(8), 0);
    // The hook is filled in only if the driver offers a cursor; the second half of this case finds
    // it null and the pointer drawn by software.
    EXPECT_NE(gfx_current_driver->hook_show_pointer, nullptr);
    mouse_set_position(100, 80);
    mouse_show(screen_bitmap);
    EXPECT_NE(gfx_caps & GFX_HW_CURSOR, 0);
    EXPECT_TRUE(machine->accel().cursor().shown);
    EXPECT_EQ(machine->accel().cursor().x, 100);
    // Nothing of the pointer is in video memory; the card draws it.
    EXPECT_EQ(getpixel(screen_bitmap, 101, 81), 0);
    pc::Frame frame;
    pc::render_frame(*machine, frame);
    int lit = 0;
    // Counts pixels unlike the corner (0, 0), which is background, in a box around the pointer at
    // (100, 80). The loose limit of 10 leaves the pointer's exact shape free to change.
    for (int y = 78; y < 100; ++y)
        for (int x = 98; x < 120; ++x) lit += frame.at(x, y) != frame.at(0, 0);
    EXPECT_GT(lit, 10);
    // Off the visible area the card switches it off, and on again.
    vbeaf_move_pointer(-5, 10);
    EXPECT_FALSE(machine->accel().cursor().shown);
    vbeaf_move_pointer(5, 10);
    EXPECT_TRUE(machine->accel().cursor().shown);
    mouse_show(nullptr);
    EXPECT_FALSE(machine->accel().cursor().shown);

    AccelDriverOptions none;
    none.hardware_cursor = false;
    install(none);
    ASSERT_EQ(set_mode(8), 0);
    EXPECT_EQ(gfx_current_driver->hook_show_pointer, nullptr);
    mouse_set_position(100, 80);
    mouse_show(screen_bitmap);
    EXPECT_EQ(gfx_caps & GFX_HW_CURSOR, 0);
    EXPECT_FALSE(machine->accel().cursor().shown);
    // The software pointer is drawn into video memory instead.
    int drawn = 0;
    // The mode set has cleared the screen, so a nonzero pixel in this box from (100, 80) belongs
    // to the pointer.
    for (int y = 80; y < 96; ++y)
        for (int x = 100; x < 112; ++x) drawn += getpixel(screen_bitmap, x, y) != 0;
    EXPECT_GT(drawn, 10);
    mouse_show(nullptr);
}

}  // namespace

// ------------------------------------------------------------ services

namespace {

// Calls a service as the driver would: the table holds a handle at `offset`, and the words are its
// stack arguments. There is room for eight, those not given are 0, and a longer list must not be
// passed. If the call fails, the check reports the slot and the result stays 0.
uintptr_t call_slot(const uint8_t* table, uint32_t offset, std::initializer_list<uintptr_t> args) {
    uintptr_t words[8] = {};
    std::copy(args.begin(), args.end(), words);
    uintptr_t result = 0;
    EXPECT_EQ(platform_call_stack_handle(img::get32(table, offset), words, &result), 0) << "slot " << offset;
    return result;
}

// Sets a mode with a driver that carries both service tables, then calls what the library put into
// them. The tables are read from vbeaf_image, the loaded copy, because the vector never receives
// the handles.
TEST_F(Vbeaf, HandsItsServicesToADriverThatAsks) {
    AccelDriverOptions o;
    o.vendor = "Kestrix Accel 2D";
    o.oem_ext = true;
    o.init_answer = pc::accel_init_answer(2);
    o.libc_table = o.pmod_table = true;
    std::vector<uint8_t> file = pc::build_accel_driver_file(o);
    // The C-library table says it holds five slots only.
    const uint32_t libc_at = img::get32(file.data(), img::CARD_LIBC_TABLE);
    // The size is in bytes and includes its own word: 4 for the size and five slots of 4, at
    // offsets 4 to 20.
    img::put32(file.data(), libc_at, 24);
    install(file);
    ASSERT_EQ(set_mode(8), 0) << lib_error_text;
    const uint8_t* libc = vbeaf_image + libc_at;
    const uint8_t* pmod = vbeaf_image + img::get32(vbeaf_image, img::CARD_PMOD_TABLE);
    for (uint32_t k = 4; k < 24; k += 4) EXPECT_NE(img::get32(libc, k), 0u) << k;
    // The table's storage goes on after the stated size, but it must stay zero: a driver that
    // declares a short table may keep something else there.
    for (uint32_t k = 24; k < img::LIBC_TABLE_BYTES; k += 4) EXPECT_EQ(img::get32(libc, k), 0u) << k;
    for (uint32_t k = 4; k < img::PMOD_TABLE_BYTES; k += 4) EXPECT_NE(img::get32(pmod, k), 0u) << k;

    setenv("VBEAF_SERVICE_PROBE", "on", 1);
    EXPECT_STREQ(reinterpret_cast<const char*>(call_slot(libc, 20, {uintptr_t("VBEAF_SERVICE_PROBE")})), "on");
    unsetenv("VBEAF_SERVICE_PROBE");
    // 16 items of 4 bytes make 64 zeroed bytes, so block[63] is the last one. The slot at 16 takes
    // the block back.
    auto* block = reinterpret_cast<uint8_t*>(call_slot(libc, 8, {16, 4}));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block[63], 0);
    call_slot(libc, 16, {uintptr_t(block)});

    EXPECT_EQ(call_slot(pmod, 4, {}), 2u);
    EXPECT_EQ(call_slot(pmod, 8, {}), uintptr_t(platform_conventional(0x400)));
    // Turns a segment and an offset into an address: 0xB800 * 16 + 0x10 is 0xB8010.
    EXPECT_EQ(call_slot(pmod, 44, {0xB800, 0x10}), uintptr_t(platform_conventional(0xB8010)));
    EXPECT_STREQ(reinterpret_cast<const char*>(call_slot(pmod, 120, {})), "c:\\");
    EXPECT_STREQ(reinterpret_cast<const char*>(call_slot(pmod, 132, {})), "DOS");
    EXPECT_EQ(call_slot(pmod, 164, {}), 8u);
    call_slot(pmod, 180, {12, 7});
    EXPECT_EQ(platform_conventional(0x450)[0], 12);
    EXPECT_EQ(platform_conventional(0x451)[0], 7);
    // The service adds the missing separator in place, so it needs a writable array with room to
    // spare: six characters become seven and the terminator.
    char name[16] = "c:\\drv";
    call_slot(pmod, 192, {uintptr_t(name)});
    EXPECT_STREQ(name, "c:\\drv\\");
    // The offset starts at 1 so that the 0 checked below can only have been written by the
    // service.
    uint32_t segment = 0, offset = 1;
    auto* low = reinterpret_cast<uint8_t*>(call_slot(pmod, 48, {100, uintptr_t(&segment), uintptr_t(&offset)}));
    ASSERT_NE(low, nullptr);
    // The pointer returned and the segment reported must name the same memory; a segment counts
    // units of 16 bytes.
    EXPECT_EQ(low, platform_conventional(segment * 16));
    EXPECT_EQ(offset, 0u);
    call_slot(pmod, 52, {uintptr_t(low)});
}

}  // namespace
