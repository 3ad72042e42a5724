// The profile logs: their layouts line by line, the halved rates, the N/A
// lines of runs that did not take place, and writing a log beside the old one.
#include <gtest/gtest.h>

#include <cerrno>
#include <sstream>
#include <string>
#include <vector>

#include "support/fresh_machine.h"
#include "support/temp_dir.h"
#include "test/profiles/profile_log.h"

namespace vintrel {
namespace {

// Builds profile logs as text from made-up results and compares them, line by line, with expected
// lists put together here. The counts are chosen so that a printed number names the table cell it
// came from, which lets the expected side be computed from the indices alone. A 2D test puts its
// own header lines before a shared tail of drawing modes and other functions, while the 3D test
// builds its blocks itself. The last two tests leave the formatting aside and write real files in
// a temporary directory.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

// The two sizes differ only in height, 200 against 400, so a log that swaps them fails the
// comparison. Tests change the depth afterwards if they need another one.
ProfileScreen vga_screen(int32_t caps) {
    ProfileScreen s;
    s.driver_name = "Standard VGA";
    s.description = "Mode 13h";
    s.visible_width = 320;
    s.visible_height = 200;
    s.virtual_width = 320;
    s.virtual_height = 400;
    s.depth = 8;
    s.caps = caps;
    return s;
}

// Every count distinct and odd, so a wrong index or a missing halving shows.
Profile2dResults numbered_results() {
    // A count is twice the printed rate plus one: primitive[2][3] is 2 * 203 + 1 = 407, and
    // integer halving gives 203, mode 2 and primitive 3. Rounding up would print 204.
    Profile2dResults r;
    for (int m = 0; m < PROFILE_DRAW_MODES; ++m)
        for (int p = 0; p < PROFILE_PRIMITIVES; ++p) r.primitive[m][p] = 2 * (100 * m + p) + 1;
    // Starting at 1000 keeps these rates apart from the drawing rates, which end at 510. For
    // example, other[5] is 2011 and prints as 1005.
    for (int o = 0; o < PROFILE_OTHERS; ++o) r.other[o] = 2 * (1000 + o) + 1;
    return r;
}

// The labels must stay in the order of the primitive index, and their padding to 13 characters is
// part of what is compared. Mode 4 with label 10 gives triangle() at 410. The two empty strings at
// the end are the blank lines that separate one block from the next.
std::vector<std::string> mode_block(const char* heading, int mode) {
    static const char* const labels[] = {"putpixel()   ", "hline()      ", "vline()      ", "line()       ",
                                         "rectfill()   ", "circle()     ", "circlefill() ", "ellipse()    ",
                                         "ellipsefill()", "arc()        ", "triangle()   "};
    std::vector<std::string> lines = {heading, ""};
    for (int p = 0; p < PROFILE_PRIMITIVES; ++p)
        lines.push_back(std::string("    ") + labels[p] + "   - " + std::to_string(100 * mode + p));
    lines.insert(lines.end(), {"", ""});
    return lines;
}

// Builds all that follows the header, for the screen and the memory log alike. There are two flags
// because a screen can have the plain video-to-video rates and still lack the masked one.
std::vector<std::string> expected_2d_tail(bool video_blits, bool masked_video_blit) {
    std::vector<std::string> lines;
    const char* const headings[] = {"DRAW_MODE_SOLID results:",          "DRAW_MODE_XOR results:",
                                    "DRAW_MODE_COPY_PATTERN results:",   "DRAW_MODE_SOLID_PATTERN results:",
                                    "DRAW_MODE_MASKED_PATTERN results:", "DRAW_MODE_TRANS results:"};
    for (int m = 0; m < PROFILE_DRAW_MODES; ++m) {
        auto block = mode_block(headings[m], m);
        lines.insert(lines.end(), block.begin(), block.end());
    }
    auto rate = [](int o) { return std::to_string(1000 + o); };
    // Rates 1, 2 and 5 are the ones that copy from video memory to video memory, so just these can
    // become N/A. The plain and the aligned blit share one flag.
    const std::string vram = video_blits ? rate(1) : "N/A", aligned = video_blits ? rate(2) : "N/A",
                      masked = masked_video_blit ? rate(5) : "N/A";
    // The closing empty string is the single blank line after the last rate; lines_of turns
    // "1013\n\n" into "1013" and "".
    lines.insert(lines.end(), {
                                  "Other functions:",
                                  "",
                                  "    textout()                    - " + rate(0),
                                  "    vram->vram blit()            - " + vram,
                                  "    aligned vram->vram blit()    - " + aligned,
                                  "    blit() from memory           - " + rate(3),
                                  "    aligned blit() from memory   - " + rate(4),
                                  "    vram->vram masked_blit()     - " + masked,
                                  "    masked_blit() from memory    - " + rate(6),
                                  "    draw_sprite()                - " + rate(7),
                                  "    draw_rle_sprite()            - " + rate(8),
                                  "    draw_compiled_sprite()       - " + rate(9),
                                  "    draw_trans_sprite()          - " + rate(10),
                                  "    draw_trans_rle_sprite()      - " + rate(11),
                                  "    draw_lit_sprite()            - " + rate(12),
                                  "    draw_lit_rle_sprite()        - " + rate(13),
                                  "",
                              });
    return lines;
}

TEST(ProfileLog, ScreenLogListsDriverCapabilitiesAndHalvedRates) {
    // Bits 0-2 are not acceleration; 11 keeps its historical spelling.
    const int32_t caps = 0x7 | (1 << 3) | (1 << 11) | (1 << 16) | (1 << 17);
    // Passing false selects the screen layout with its driver lines; the memory test passes true.
    const std::string log = profile_log_2d(vga_screen(caps), numbered_results(), false);
    // Bits 3, 11, 16 and 17 give one capability line each, in rising bit order, and bits 0 to 2
    // must add nothing.
    std::vector<std::string> expected = {
        "Vintrel 3.1 profile results",
        "",
        "Graphics driver: Standard VGA",
        "Description: Mode 13h",
        "",
        "Screen size: 320x200",
        "Virtual screen size: 320x400",
        "Color depth: 8 bpp",
        "",
        "",
        "Hardware acceleration:",
        "",
        "    solid scanline fills",
        "    solod lines",
        "    vram->vram blits",
        "    masked vram->vram blits",
        "",
        "",
    };
    auto tail = expected_2d_tail(true, true);
    expected.insert(expected.end(), tail.begin(), tail.end());
    EXPECT_EQ(lines_of(log), expected);
    // other[13] is 2027 and prints as 1013, so the last six characters are that number, its line
    // end and the blank line's.
    EXPECT_EQ(log.substr(log.size() - 6), "1013\n\n") << "the log ends with one more line end";
}

TEST(ProfileLog, ScreenWithoutAccelerationOrMaskedVideoBlit) {
    Profile2dResults r = numbered_results();
    // A zero count stands for a run that did not take place and must print N/A. The plain video
    // blits keep 1001 and 1002, although their capability bit is clear here.
    r.other[PROFILE_VRAM_MASKED_BLIT] = 0;
    const auto lines = lines_of(profile_log_2d(vga_screen(0x3), r, false));
    // Stops the test before the fixed indices below could read past the end of a short log.
    ASSERT_GT(lines.size(), 14u);
    EXPECT_EQ(lines[10], "Hardware acceleration:");
    EXPECT_EQ(lines[12], "    <none>");
    EXPECT_EQ(lines[13], "");
    const auto tail = expected_2d_tail(true, false);
    // Taking the tail from the end makes the comparison independent of the header. The cast gives
    // the iterator a signed offset.
    EXPECT_EQ(std::vector<std::string>(lines.end() - long(tail.size()), lines.end()), tail);
}

TEST(ProfileLog, MemoryLogHasSizeAndDepthAndNoVideoToVideoRates) {
    Profile2dResults r = numbered_results();
    // The memory profile never runs the video-to-video blits.
    r.other[PROFILE_VRAM_BLIT] = r.other[PROFILE_VRAM_BLIT_ALIGNED] = r.other[PROFILE_VRAM_MASKED_BLIT] = 0;
    // The capability bit is set, yet the expected header has no acceleration section, and it shows
    // the visible height of 200 rather than the virtual 400.
    ProfileScreen s = vga_screen(1 << 16);
    s.depth = 16;
    std::vector<std::string> expected = {
        "Vintrel 3.1 profile results", "", "Memory bitmap size: 320x200", "Color depth: 16 bpp", "", "",
    };
    auto tail = expected_2d_tail(false, false);
    expected.insert(expected.end(), tail.begin(), tail.end());
    EXPECT_EQ(lines_of(profile_log_2d(s, r, true)), expected);
}

TEST(ProfileLog, ThreeDLogListsTheMeasuredSetsOnly) {
    Profile3dResults r;
    // Sets that are later marked as not measured get counts too, so printing one by mistake would
    // add visible lines. Set 3, type 6 holds 73 and prints as 36.
    for (int set = 0; set < PROFILE_3D_SETS; ++set)
        for (int t = 0; t < PROFILE_POLYTYPES; ++t) r.count[set][t] = 2 * (10 * set + t) + 1;
    auto block = [](const std::string& heading, int set) {
        static const char* const labels[] = {"flat    ", "gcol    ", "grgb    ", "atex    ",
                                             "ptex    ", "atex lit", "ptex lit"};
        std::vector<std::string> lines = {heading, ""};
        for (int t = 0; t < PROFILE_POLYTYPES; ++t)
            lines.push_back(std::string("    ") + labels[t] + "  - " + std::to_string(10 * set + t));
        lines.insert(lines.end(), {"", ""});
        return lines;
    };
    const std::vector<std::string> head = {
        "Vintrel 3.1 - 3D rendering profile results",
        "",
        "Graphics driver: Standard VGA",
        "Description: Mode 13h",
        "",
        "Screen size: 320x200",
        "Virtual screen size: 320x400",
        "Color depth: 8 bpp",
        "",
        "",
    };
    struct Case {
        bool mmx;
        std::vector<std::pair<std::string, int>> sets;
    };
    // Each heading is paired with its row in the counts, in the order the log must have: screen
    // before memory, and no MMX before MMX.
    const Case cases[] = {
        {false, {{"Screen profile results, no MMX:", 0}, {"Memory profile results, no MMX:", 2}}},
        {true,
         {{"Screen profile results, no MMX:", 0},
          {"Screen profile results, using MMX:", 1},
          {"Memory profile results, no MMX:", 2},
          {"Memory profile results, using MMX:", 3}}},
    };
    for (const Case& c : cases) {
        // Both passes share one results object, so the flags are set again each time. Only they
        // change, which makes them the sole reason for two blocks or four.
        r.measured[PROFILE_SCREEN_NO_MMX] = r.measured[PROFILE_MEMORY_NO_MMX] = true;
        r.measured[PROFILE_SCREEN_MMX] = r.measured[PROFILE_MEMORY_MMX] = c.mmx;
        std::vector<std::string> expected = head;
        for (const auto& [heading, set] : c.sets) {
            auto b = block(heading, set);
            expected.insert(expected.end(), b.begin(), b.end());
        }
        EXPECT_EQ(lines_of(profile_log_3d(vga_screen(0), r)), expected) << "mmx " << c.mmx;
    }
}

class ProfileFile : public ::testing::Test {
protected:
    // The test framework builds a new fixture for each test, so the directory listings below are
    // not mixed with another test's files.
    test::FreshMachine machine;
    test::TempDir dir;
};

TEST_F(ProfileFile, ReplacesTheOldLogOnlyWhenComplete) {
    const std::string path = dir.file("profile.txt");
    test::write_file(path, std::string("old log\n"));
    // The target already exists, so success here means replacing it, and the listing afterwards
    // must show that one name alone.
    ASSERT_EQ(profile_write_file(path.c_str(), "new log\n"), 0);
    EXPECT_EQ(test::read_text(path), "new log\n");
    EXPECT_EQ(test::list_dir(dir.path()), std::vector<std::string>{"profile.txt"}) << "no temporary left";
}

TEST_F(ProfileFile, UnwritablePlaceFailsWithTheReason) {
    const std::string path = dir.file("missing/profile.txt");
    // Successful calls need not reset errno, so it is cleared first; otherwise an old value could
    // pass for the reason of this failure.
    errno = 0;
    EXPECT_EQ(profile_write_file(path.c_str(), "log\n"), -1);
    EXPECT_NE(errno, 0);
    EXPECT_TRUE(test::list_dir(dir.path()).empty());
}

}  // namespace
}  // namespace vintrel
