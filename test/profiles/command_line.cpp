// The test program's command line: none runs the interactive program;
// --profile runs one profile unattended and writes its log.
#include "test/profiles/command_line.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "test/profiles/profiles.h"
#include "test/test_program.h"

namespace vintrel {

namespace {

constexpr const char kUsage[] =
    "usage: vintrel-test [--profile full|memory|3d --log FILE [--mode WxHxD]]\n"
    "\n"
    "Without options: the interactive test program (mode choice, then the menus).\n"
    "\n"
    "  --profile NAME  run one profile unattended and write its log, then exit:\n"
    "                  full    every primitive, blit and sprite on the screen\n"
    "                  memory  the same on a memory bitmap of the screen's size\n"
    "                  3d      the 3D polygon types on the screen and in memory\n"
    "  --log FILE      where the log goes (written beside an old one, which it\n"
    "                  replaces only when complete)\n"
    "  --mode WxHxD    the graphics mode, autodetected card (default 640x480x8)\n"
    "  --help          this text\n"
    "\n"
    "Each run lasts two seconds of the machine's clock; under VINTREL_CLOCK=manual\n"
    "a profile takes far less real time.\n";

// The three %d must convert and the %c must not: it picks up whatever follows the depth.
// "640x480x8" converts three items and passes, "640x480x8a" converts four and "640x480" two, so
// both are refused. The outputs may already be written when this returns false, so the caller must
// not use them then.
bool parse_mode(const char* text, int* w, int* h, int* depth) {
    char tail = 0;
    if (std::sscanf(text, "%dx%dx%d%c", w, h, depth, &tail) != 3) return false;
    if (*w <= 0 || *h <= 0 || *w > 4096 || *h > 4096) return false;
    return *depth == 8 || *depth == 15 || *depth == 16 || *depth == 24 || *depth == 32;
}

// The format needs exactly one %s, which takes the value. The result is the exit status for bad
// options, so callers can return it directly.
int fail(const char* format, const char* value) {
    std::fprintf(stderr, "vintrel-test: ");
    std::fprintf(stderr, format, value);
    std::fprintf(stderr, "\n(vintrel-test --help shows the options)\n");
    return 2;
}

}  // namespace

// The results point into argv, which must outlive them. Help ends the parsing at once, so the
// words after it are not checked, while a bad option before it still fails. When an option is
// repeated, the last one counts.
int test_parse_command_line(int argc, char** argv, TestCommandLine* out) {
    *out = TestCommandLine{};
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        auto value = [&](const char** into) {
            if (i + 1 >= argc) return false;
            *into = argv[++i];
            return true;
        };
        if (!std::strcmp(arg, "--help") || !std::strcmp(arg, "-h")) {
            out->help = true;
            return 0;
        }
        if (!std::strcmp(arg, "--profile")) {
            if (!value(&out->profile)) return fail("%s needs a profile name (full, memory or 3d)", arg);
            if (std::strcmp(out->profile, "full") && std::strcmp(out->profile, "memory") &&
                std::strcmp(out->profile, "3d"))
                return fail("unknown profile '%s' (full, memory or 3d)", out->profile);
        } else if (!std::strcmp(arg, "--log")) {
            if (!value(&out->log)) return fail("%s needs a file name", arg);
            if (!*out->log) return fail("%s needs a file name", arg);
        } else if (!std::strcmp(arg, "--mode")) {
            const char* mode = nullptr;
            if (!value(&mode)) return fail("%s needs a mode such as 640x480x8", arg);
            if (!parse_mode(mode, &out->width, &out->height, &out->depth))
                return fail("bad mode '%s' (WIDTHxHEIGHTxDEPTH, depth 8, 15, 16, 24 or 32)", mode);
        } else {
            return fail("unknown option '%s'", arg);
        }
    }
    // These checks wait until the whole line is read, so the options may come in any order.
    if (out->profile && !out->log) return fail("%s: --log FILE is missing", "--profile");
    if (!out->profile && out->log) return fail("%s without --profile", "--log");
    // A width of 0 can only mean that no mode was given, since parse_mode refuses 0.
    if (!out->profile && out->width) return fail("%s without --profile", "--mode");
    return 0;
}

int test_command_line_main(int argc, char** argv) {
    TestCommandLine options;
    // Help is not an error: it comes back as 0 with the flag set, and is dealt with before
    // anything is started.
    if (const int bad = test_parse_command_line(argc, argv, &options)) return bad;
    if (options.help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (!options.profile) return test_program_main();

    if (test_start_up() != 0) return 1;
    test_mode_card = GFX_CARD_AUTO;
    // Without a mode option the three globals keep the values they already have. They are set
    // before the mode is opened, and the failure message below prints them.
    if (options.width) {
        test_mode_width = options.width;
        test_mode_height = options.height;
        test_mode_depth = options.depth;
    }
    if (test_open_mode(0) != 0) {
        std::fprintf(stderr, "vintrel-test: cannot set the mode %dx%dx%d: %s\n", test_mode_width, test_mode_height,
                     test_mode_depth, lib_error_text);
        lib_exit();
        return 1;
    }
    const int result = test_profile_to_file(options.profile, options.log);
    test_shut_down();
    lib_exit();
    // Each failure becomes 1, so that 2 stays reserved for bad options.
    return result == 0 ? 0 : 1;
}

}  // namespace vintrel
