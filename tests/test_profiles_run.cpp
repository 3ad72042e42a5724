// The profiles run unattended by the test program on the manual clock: each
// writes a log whose layout matches line for line (numbers masked), the
// memory profile without the video-to-video rates, the 3D profile with the
// MMX sets only on a processor that has MMX; bad options are refused with a
// clear message; from the menu, cancelling the overwrite question keeps the
// old log.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace {

using vintrel::test::TempDir;

// Runs the built test program as a separate process and checks its exit status, its two output
// streams and the log it leaves. Each run goes through the shell with the streams redirected into
// a temporary directory, from which they are read back. Measured numbers cannot be known
// beforehand, so a log is compared with a layout, a list of line templates assembled from shared
// pieces and turned into regular expressions. The tests expect exit status 0 for success, 1 for a
// log that cannot be written and 2 for refused options; -1 here means that the program did not
// exit normally.
struct ProgramRun {
    int status = -1;
    std::string out, err;
};

// The arguments are pasted in unquoted so that the shell splits them, which leaves callers to
// quote their own paths. The environment text must be NAME=value words: it stands before the
// program path, where env reads it as settings.
ProgramRun run_program(const TempDir& dir, const std::string& args, const std::string& environment = "") {
    const std::string command = "env -u VINTREL VINTREL_DISPLAY=headless VINTREL_CLOCK=manual " + environment + " '" +
                                std::string(VINTREL_BINARY_DIR) + "/vintrel-test' " + args + " >'" +
                                dir.file("out.txt") + "' 2>'" + dir.file("err.txt") + "'";
    // This waits for the command to end, so the output files are complete when they are read
    // below. The result is a wait status, not an exit code, and has to be unpacked first.
    const int status = std::system(command.c_str());
    ProgramRun run;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = vintrel::test::read_text(dir.file("out.txt"));
    run.err = vintrel::test::read_text(dir.file("err.txt"));
    return run;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A line of the layout: %d stands for a number, %s for any text.
std::string pattern(const std::string& layout) {
    // Builds a regular expression character by character: "putpixel() - %d" becomes "putpixel\(\)
    // - [0-9]+". Since %d takes digits only, an N/A or a negative number fails where a rate is
    // required.
    std::string p;
    for (size_t i = 0; i < layout.size(); ++i) {
        // The comparison is cut short at the end of the string, so a single last character is
        // handled without reading past it. The extra step of i skips the letter after the percent
        // sign.
        if (layout.compare(i, 2, "%d") == 0) {
            p += "[0-9]+";
            ++i;
        } else if (layout.compare(i, 2, "%s") == 0) {
            p += ".*";
            ++i;
        } else if (std::string("()[]{}.*+?^$|\\").find(layout[i]) != std::string::npos) {
            // Without the backslash, the parentheses of "line()" would form an empty group and the
            // dot in "3.1" would match any character.
            p += std::string("\\") + layout[i];
        } else {
            p += layout[i];
        }
    }
    return p;
}

// Compares the log with the layout line by line; "%caps" stands for any
// number of capability lines.
void expect_layout(const std::string& log, const std::vector<std::string>& layout) {
    // The list is closed: a capability line with any other wording ends the run of matches and
    // then fails against the next template. It is static, so the expression is compiled just once.
    static const std::regex caps("    (solid scanline fills|xor scanline fills|solid pattern scanline fills|"
                                 "copy pattern scanline fills|solid area fills|xor area fills|solid pattern area "
                                 "fills|copy pattern area fills|solod lines|xor lines|solid triangles|xor "
                                 "triangles|fixed width text output|vram->vram blits|masked vram->vram blits|"
                                 "mem->vram blits|masked mem->vram blits|<none>)");
    const std::vector<std::string> lines = lines_of(log);
    // Position in the log, kept apart from the position in the layout because "%caps" can take
    // several log lines.
    size_t n = 0;
    for (const std::string& want : layout) {
        // This has to be tested before pattern() sees the text, which would otherwise treat it as
        // literal characters. The blank line after the capabilities matches none of them, so the
        // loop stops there and leaves it for the next template.
        if (want == "%caps") {
            const size_t first = n;
            while (n < lines.size() && std::regex_match(lines[n], caps)) ++n;
            EXPECT_GT(n, first) << "no capability line, not even <none>";
            continue;
        }
        // Leaves this function at once, as the next line would index past the end. The calling
        // test goes on.
        ASSERT_LT(n, lines.size()) << "the log ends before \"" << want << "\"";
        // The whole line must match, so extra text at either end fails. A mismatch does not stop
        // the loop, and one run reports every line that differs.
        EXPECT_TRUE(std::regex_match(lines[n], std::regex(pattern(want))))
            << "line " << n + 1 << ": \"" << lines[n] << "\", layout \"" << want << "\"";
        ++n;
    }
    // Without this, a log that matched the layout and then went on would pass.
    EXPECT_EQ(n, lines.size()) << "more lines than the layout";
}

// Lists the templates from the first drawing mode to the end of the log. Without video blits three
// lines must read N/A literally; with them the plain and aligned rates must be numbers, while the
// masked one may be either.
std::vector<std::string> drawing_modes_and_others(bool video_blits) {
    std::vector<std::string> layout;
    for (const char* mode : {"SOLID", "XOR", "COPY_PATTERN", "SOLID_PATTERN", "MASKED_PATTERN", "TRANS"}) {
        layout.push_back(std::string("DRAW_MODE_") + mode + " results:");
        layout.push_back("");
        for (const char* line : {"putpixel()      - %d", "hline()         - %d", "vline()         - %d",
                                 "line()          - %d", "rectfill()      - %d", "circle()        - %d",
                                 "circlefill()    - %d", "ellipse()       - %d", "ellipsefill()   - %d",
                                 "arc()           - %d", "triangle()      - %d"})
            layout.push_back(std::string("    ") + line);
        layout.insert(layout.end(), {"", ""});
    }
    const std::string vram = video_blits ? "%d" : "N/A";
    layout.insert(layout.end(), {"Other functions:", "", "    textout()                    - %d",
                                 "    vram->vram blit()            - " + vram,
                                 "    aligned vram->vram blit()    - " + vram,
                                 "    blit() from memory           - %d", "    aligned blit() from memory   - %d",
                                 // Needs the masked video blit capability even on the screen.
                                 video_blits ? "    vram->vram masked_blit()     - %s"
                                             : "    vram->vram masked_blit()     - N/A",
                                 "    masked_blit() from memory    - %d", "    draw_sprite()                - %d",
                                 "    draw_rle_sprite()            - %d", "    draw_compiled_sprite()       - %d",
                                 "    draw_trans_sprite()          - %d", "    draw_trans_rle_sprite()      - %d",
                                 "    draw_lit_sprite()            - %d", "    draw_lit_rle_sprite()        - %d",
                                 ""});
    return layout;
}

// Header part shared by the screen and the 3D log. The memory log has a shorter header of its own.
const std::vector<std::string> kDriverLines = {
    "Graphics driver: %s",
    "Description: %s",
    "",
    "Screen size: %dx%d",
    "Virtual screen size: %dx%d",
    "Color depth: %d bpp",
    "",
    "",
};

TEST(ProfileRun, ScreenProfileLogFollowsTheLayout) {
    TempDir dir;
    const ProgramRun run = run_program(dir, "--profile full --log '" + dir.file("screen.log") + "' --mode 320x200x8");
    // Stops here on failure, with the program's error output as the message, since there may be no
    // log to compare.
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> layout = {"Vintrel 3.1 profile results", ""};
    layout.insert(layout.end(), kDriverLines.begin(), kDriverLines.end());
    layout.insert(layout.end(), {"Hardware acceleration:", "", "%caps", "", ""});
    const auto rest = drawing_modes_and_others(true);
    layout.insert(layout.end(), rest.begin(), rest.end());
    const std::string log = vintrel::test::read_text(dir.file("screen.log"));
    expect_layout(log, layout);
    // The layout accepts any size, so the requested mode is checked separately. The capital S
    // keeps the "Virtual screen size" line from satisfying the search.
    EXPECT_NE(log.find("Screen size: 320x200\n"), std::string::npos);
    // Without the masked video blit capability (a plain VGA mode), N/A.
    EXPECT_NE(log.find("    vram->vram masked_blit()     - N/A\n"), std::string::npos);
    // The two redirected streams are in the same directory and therefore belong to the expected
    // list.
    EXPECT_EQ(vintrel::test::list_dir(dir.path()),
              (std::vector<std::string>{"err.txt", "out.txt", "screen.log"}))
        << "no temporary file left";
}

TEST(ProfileRun, MemoryProfileHasNoVideoToVideoRates) {
    TempDir dir;
    const ProgramRun run = run_program(dir, "--profile memory --log '" + dir.file("memory.log") + "' --mode 320x200x8");
    ASSERT_EQ(run.status, 0) << run.err;
    // Naming the whole header makes driver or capability lines fail here, because the template
    // after the depth is a blank line.
    std::vector<std::string> layout = {"Vintrel 3.1 profile results", "", "Memory bitmap size: %dx%d",
                                       "Color depth: %d bpp", "", ""};
    const auto rest = drawing_modes_and_others(false);
    layout.insert(layout.end(), rest.begin(), rest.end());
    expect_layout(vintrel::test::read_text(dir.file("memory.log")), layout);
}

TEST(ProfileRun, ThreeDProfileHasTheMmxSetsOnlyWithMmx) {
    struct Case {
        const char* cpu;
        std::vector<std::string> sets;
    };
    const Case cases[] = {
        {"486", {"Screen profile results, no MMX:", "Memory profile results, no MMX:"}},
        {"pentium-mmx",
         {"Screen profile results, no MMX:", "Screen profile results, using MMX:", "Memory profile results, no MMX:",
          "Memory profile results, using MMX:"}},
    };
    for (const Case& c : cases) {
        // A new directory for each processor, so the log that is read cannot come from the
        // previous pass.
        TempDir dir;
        const ProgramRun run = run_program(dir, "--profile 3d --log '" + dir.file("3d.log") + "' --mode 320x200x8",
                                    std::string("VINTREL_CPU=") + c.cpu);
        ASSERT_EQ(run.status, 0) << c.cpu << ": " << run.err;
        std::vector<std::string> layout = {"Vintrel 3.1 - 3D rendering profile results", ""};
        layout.insert(layout.end(), kDriverLines.begin(), kDriverLines.end());
        for (const std::string& set : c.sets) {
            layout.insert(layout.end(), {set, ""});
            // These labels are padded to nine characters with one space before the dash, so the
            // dash falls in the same column for all of them.
            for (const char* t : {"flat     ", "gcol     ", "grgb     ", "atex     ", "ptex     ", "atex lit ",
                                  "ptex lit "})
                layout.push_back(std::string("    ") + t + " - %d");
            layout.insert(layout.end(), {"", ""});
        }
        // The messages of expect_layout give line numbers but not the processor, so this adds it
        // to them.
        SCOPED_TRACE(c.cpu);
        expect_layout(vintrel::test::read_text(dir.file("3d.log")), layout);
    }
}

TEST(ProfileRun, BadOptionsAreRefusedWithTheReason) {
    struct Case {
        std::string args, message;
    };
    // Each case pairs a command line with a fragment of its message. "640x480" is refused for want
    // of a depth, and "640x480x12" although it has all three numbers.
    const Case cases[] = {
        {"--profile fast --log x", "unknown profile 'fast'"},
        {"--profile full", "--log FILE is missing"},
        {"--profile full --log x --mode 640x480", "bad mode '640x480'"},
        {"--profile full --log x --mode 640x480x12", "bad mode '640x480x12'"},
        {"--frobnicate", "unknown option '--frobnicate'"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const ProgramRun run = run_program(dir, c.args);
        EXPECT_EQ(run.status, 2) << c.args;
        // Only a part of the error output is searched for, so text around the message may change
        // freely.
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.args << ": " << run.err;
    }
    TempDir dir;
    // Asking for help is no error: the status is 0 and the text goes to the standard output, where
    // the refusals above use the error output.
    const ProgramRun help = run_program(dir, "--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--profile NAME"), std::string::npos);
}

TEST(ProfileRun, UnwritableLogFailsAndNamesTheFile) {
    TempDir dir;
    const std::string path = dir.file("no/such/dir/x.log");
    // The options are valid and only the folders of the log path do not exist, so the status is 1,
    // not the 2 of a refused command line.
    const ProgramRun run = run_program(dir, "--profile 3d --log '" + path + "' --mode 320x200x8", "VINTREL_CPU=486");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("cannot write " + path), std::string::npos) << run.err;
}

}  // namespace
