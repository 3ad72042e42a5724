// The drawing rates measured alike on this machine and in a browser: one
// source built natively and for WebAssembly, so both columns of the table
// run the same code on the same data. rectfill and blit over 640x480,
// draw_sprite and the compiled sprite (translated and interpreted) on a 64x64
// ring at a walk of positions over 320x200, and perspective- and
// affine-textured triangles on 640x480, at 8, 16 and 32 bits.
//
// Each case is timed in repetitions of at least --min-ms milliseconds and
// the fastest counts (CPU time of the thread where the system keeps it, the
// monotonic clock elsewhere). A checksum of the picture that a fixed run of
// each case draws from a cleared target lets the two builds be compared for
// equal pixels. The result is one JSON object on standard output.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/cpu_exec.h"
#include "vintrel/bitmap.h"
#include "vintrel/blit.h"
#include "vintrel/palette.h"
#include "vintrel/polygon.h"
#include "vintrel/sprite.h"

using namespace vintrel;

namespace {

constexpr int SCREEN_W = 640, SCREEN_H = 480;
constexpr int SPRITE_TARGET_W = 320, SPRITE_TARGET_H = 200, SPRITE_SIZE = 64;
constexpr int TEX = 64, TRIANGLES = 8, LEG = 150;
constexpr int CHECKSUM_CALLS = 64;

// ------------------------------------------------------------ clock

struct Clock {
    clockid_t id;
    const char* name;
};

// Thread CPU time when the system has it (unless wall time is asked for),
// so that other work on a shared machine does not count; the browser has
// only the monotonic clock.
Clock pick_clock(bool wall) {
    timespec t;
    if (!wall && clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t) == 0) return {CLOCK_THREAD_CPUTIME_ID, "thread-cpu"};
    return {CLOCK_MONOTONIC, "monotonic"};
}

double seconds(const Clock& c) {
    timespec t;
    clock_gettime(c.id, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// ------------------------------------------------------------ pictures

// FNV-1a over the visible bytes of every row.
uint64_t checksum(const Bitmap* b) {
    uint64_t h = 14695981039346656037ull;
    const size_t row_bytes = size_t(b->width) * size_t(bytes_per_pixel(b->ops->depth));
    for (int y = 0; y < b->height; ++y)
        for (size_t i = 0; i < row_bytes; ++i) h = (h ^ b->rows[y][i]) * 1099511628211ull;
    return h;
}

// A pattern of many colours: palette indices at 8 bits (the palette is not
// set, so no colour matching), channel ramps at the others.
uint32_t pattern_color(int depth, int x, int y) {
    if (depth == 8) return uint32_t(x * 37 + y * 11 + 1) & 0xFF;
    return uint32_t(color_make_depth(depth, (x * 4) & 0xFF, (y * 4) & 0xFF, ((x ^ y) * 4) & 0xFF));
}

// A ring with a texture of colours; corners and middle are transparent.
Bitmap* make_ring(int depth) {
    Bitmap* s = bitmap_create_depth(depth, SPRITE_SIZE, SPRITE_SIZE);
    const int outer = SPRITE_SIZE, inner = SPRITE_SIZE / 3;
    const uint32_t mask = uint32_t(s->ops->mask_pixel);
    for (int y = 0; y < SPRITE_SIZE; ++y)
        for (int x = 0; x < SPRITE_SIZE; ++x) {
            const int dx = 2 * x - SPRITE_SIZE + 1, dy = 2 * y - SPRITE_SIZE + 1, r2 = dx * dx + dy * dy;
            uint32_t c = pattern_color(depth, x, y);
            if (c == mask) c ^= 1;
            putpixel(s, x, y, int(r2 < outer * outer && r2 > inner * inner ? c : mask));
        }
    return s;
}

Bitmap* make_picture(int depth, int w, int h) {
    Bitmap* b = bitmap_create_depth(depth, w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) putpixel(b, x, y, int(pattern_color(depth, x, y)));
    return b;
}

// Right triangles with both legs LEG long spread over the screen by a fixed
// linear congruential walk (the standard distributions differ between the C++
// libraries of the two builds), depth 1..3 across each, the whole texture.
std::vector<PolyVertex> make_triangles() {
    uint32_t seed = 7;
    auto next = [&seed](int range) {
        seed = seed * 1664525u + 1013904223u;
        return int((seed >> 8) % uint32_t(range));
    };
    std::vector<PolyVertex> v;
    for (int i = 0; i < TRIANGLES; ++i) {
        const int x0 = 1 + next(SCREEN_W - LEG - 3), y0 = 1 + next(SCREEN_H - LEG - 3);
        v.push_back({fixed_from_int(x0), fixed_from_int(y0), fixed_from_int(1), 0, 0, 0});
        v.push_back({fixed_from_int(x0 + LEG), fixed_from_int(y0), fixed_from_int(2), fixed_from_int(TEX - 1), 0, 0});
        v.push_back({fixed_from_int(x0), fixed_from_int(y0 + LEG), fixed_from_int(3), 0, fixed_from_int(TEX - 1), 0});
    }
    return v;
}

// ------------------------------------------------------------ cases

// One case: `draw(i)` is call number i of a walk (positions follow i);
// `target` is what it draws on; `pixels` what one call writes.
struct Case {
    std::string name;
    int64_t pixels;
    Bitmap* target;
    std::function<void(int)> draw;
    std::function<void()> release;
    std::string skipped = {};  // why the case cannot run here, when it cannot
};

void clear_target(Bitmap* b) { rectfill(b, 0, 0, b->width - 1, b->height - 1, 0); }

std::string depth_name(int depth) { return std::to_string(depth) + "bpp"; }

void add_fill(std::vector<Case>& cases, int depth) {
    Bitmap* t = bitmap_create_depth(depth, SCREEN_W, SCREEN_H);
    const int color = color_make_depth(depth, 90, 160, 220);
    cases.push_back({"rectfill " + depth_name(depth) + " 640x480", int64_t(SCREEN_W) * SCREEN_H, t,
                     [=](int i) { rectfill(t, 0, 0, SCREEN_W - 1, SCREEN_H - 1, color ^ (i & 1)); },
                     [=] { bitmap_destroy(t); }});
}

void add_blit(std::vector<Case>& cases, int depth) {
    Bitmap* t = bitmap_create_depth(depth, SCREEN_W, SCREEN_H);
    Bitmap* source = make_picture(depth, SCREEN_W, SCREEN_H);
    cases.push_back({"blit " + depth_name(depth) + " 640x480", int64_t(SCREEN_W) * SCREEN_H, t,
                     [=](int) { blit(source, t, 0, 0, 0, 0, SCREEN_W, SCREEN_H); },
                     [=] {
                         bitmap_destroy(source);
                         bitmap_destroy(t);
                     }});
}

int sprite_x(int i) { return (i * 13) % (SPRITE_TARGET_W - SPRITE_SIZE); }
int sprite_y(int i) { return (i * 7) % (SPRITE_TARGET_H - SPRITE_SIZE); }

void add_sprite(std::vector<Case>& cases, int depth) {
    Bitmap* t = bitmap_create_depth(depth, SPRITE_TARGET_W, SPRITE_TARGET_H);
    Bitmap* s = make_ring(depth);
    cases.push_back({"draw_sprite " + depth_name(depth) + " 64x64", int64_t(SPRITE_SIZE) * SPRITE_SIZE, t,
                     [=](int i) { draw_sprite(t, s, sprite_x(i), sprite_y(i)); },
                     [=] {
                         bitmap_destroy(s);
                         bitmap_destroy(t);
                     }});
}

// The compiled sprite made while translation is on or off: the routine keeps
// the form it was prepared in.
void add_compiled(std::vector<Case>& cases, int depth, bool translate) {
    pc::exec_set_translation(translate);
    Bitmap* t = bitmap_create_depth(depth, SPRITE_TARGET_W, SPRITE_TARGET_H);
    Bitmap* s = make_ring(depth);
    CompiledSprite* cs = compiled_sprite_create(s, 0);
    pc::exec_set_translation(true);
    cases.push_back({std::string(translate ? "compiled_sprite " : "compiled_sprite_interpreted ") + depth_name(depth) +
                         " 64x64",
                     int64_t(SPRITE_SIZE) * SPRITE_SIZE, t,
                     [=](int i) { draw_compiled_sprite(t, cs, sprite_x(i), sprite_y(i)); },
                     [=] {
                         if (cs) compiled_sprite_destroy(cs);
                         bitmap_destroy(s);
                         bitmap_destroy(t);
                     }});
    if (!cs)
        cases.back().skipped = "the compiled sprite could not be made";
    else if (translate != pc::exec_routine_is_native(cs->prepared[0]))
        cases.back().skipped = translate ? "no translation of generated code here" : "translated although asked not to";
}

// Perspective-correct (ptex) or affine (atex) texture mapping.
void add_triangles(std::vector<Case>& cases, int depth, bool perspective) {
    Bitmap* t = bitmap_create_depth(depth, SCREEN_W, SCREEN_H);
    Bitmap* texture = make_picture(depth, TEX, TEX);
    auto v = std::make_shared<std::vector<PolyVertex>>(make_triangles());
    const int type = perspective ? POLYTYPE_PTEX : POLYTYPE_ATEX;
    cases.push_back({std::string(perspective ? "triangle3d ptex " : "triangle3d atex ") + depth_name(depth) +
                         " 8x11250px",
                     int64_t(TRIANGLES) * LEG * LEG / 2, t,
                     [=](int) {
                         for (size_t k = 0; k + 2 < v->size(); k += 3)
                             triangle3d(t, type, texture, &(*v)[k], &(*v)[k + 1], &(*v)[k + 2]);
                     },
                     [=] {
                         bitmap_destroy(texture);
                         bitmap_destroy(t);
                     }});
}

std::vector<Case> all_cases() {
    std::vector<Case> cases;
    for (int depth : {8, 16, 32}) add_fill(cases, depth);
    for (int depth : {8, 16, 32}) add_blit(cases, depth);
    for (int depth : {8, 16, 32}) add_sprite(cases, depth);
    for (int depth : {8, 16, 32}) add_compiled(cases, depth, true);
    for (int depth : {8, 16, 32}) add_compiled(cases, depth, false);
    for (int depth : {8, 16, 32}) add_triangles(cases, depth, true);
    for (int depth : {8, 16, 32}) add_triangles(cases, depth, false);
    return cases;
}

// ------------------------------------------------------------ timing

struct Options {
    int repetitions = 15;
    double min_seconds = 0.02;
    std::string only;
    bool wall_clock = false;
};

struct Result {
    double best_seconds_per_call = 0;
    int64_t calls_per_repetition = 0;
    uint64_t sum = 0;
};

Result measure(Case& c, const Clock& clock, const Options& o) {
    Result r;
    clear_target(c.target);
    for (int i = 0; i < CHECKSUM_CALLS; ++i) c.draw(i);
    r.sum = checksum(c.target);

    // Calls per repetition: doubled until one batch lasts min_seconds, and
    // at least one tick of the clock (the browser's is coarse).
    int walk = 0;
    int64_t calls = 1;
    for (;;) {
        const double start = seconds(clock);
        for (int64_t k = 0; k < calls; ++k) c.draw(walk++);
        const double elapsed = seconds(clock) - start;
        if ((elapsed >= o.min_seconds && elapsed > 0) || calls >= (int64_t(1) << 30)) break;
        calls *= 2;
    }
    r.calls_per_repetition = calls;
    r.best_seconds_per_call = 1e300;
    for (int rep = 0; rep < o.repetitions; ++rep) {
        const double start = seconds(clock);
        for (int64_t k = 0; k < calls; ++k) c.draw(walk++);
        const double per_call = (seconds(clock) - start) / double(calls);
        if (per_call < r.best_seconds_per_call) r.best_seconds_per_call = per_call;
    }
    return r;
}

// ------------------------------------------------------------ output

std::string json_string(const std::string& s) {
    std::string out = "\"";
    for (char ch : s) {
        if (ch == '"' || ch == '\\') out += '\\';
        out += ch;
    }
    return out + "\"";
}

const char* platform_name() {
#ifdef __EMSCRIPTEN__
    return "browser";
#else
    return "native";
#endif
}

void usage(FILE* to) {
    std::fprintf(to,
                 "usage: web_rates [--repetitions N] [--min-ms MS] [--only TEXT] [--wall-clock]\n"
                 "Times rectfill, blit, draw_sprite, the compiled sprite (translated and interpreted)\n"
                 "and perspective- and affine-textured triangles at 8, 16 and 32 bits, and prints one\n"
                 "JSON object: for each case the fastest of N repetitions (default 15) of at least MS\n"
                 "milliseconds each (default 20) and a checksum of the picture a fixed run of it draws.\n"
                 "--only keeps the cases whose name contains TEXT. Times are the thread's CPU time where\n"
                 "the system keeps it, else (and with --wall-clock) the monotonic clock. The same\n"
                 "program runs in the browser, where the page passes the options.\n");
}

bool parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            usage(stdout);
            std::exit(0);
        }
        if (a == "--wall-clock") {
            o.wall_clock = true;
            continue;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "web_rates: %s needs a value\n", a.c_str());
            return false;
        }
        const char* value = argv[++i];
        char* end = nullptr;
        errno = 0;
        if (a == "--repetitions") {
            const long n = std::strtol(value, &end, 10);
            if (errno || *end || n < 1 || n > 1000) {
                std::fprintf(stderr, "web_rates: --repetitions '%s': not a whole number from 1 to 1000\n", value);
                return false;
            }
            o.repetitions = int(n);
        } else if (a == "--min-ms") {
            const double ms = std::strtod(value, &end);
            if (errno || *end || !(ms >= 0 && ms <= 10000)) {
                std::fprintf(stderr, "web_rates: --min-ms '%s': not a number of milliseconds from 0 to 10000\n", value);
                return false;
            }
            o.min_seconds = ms / 1000;
        } else if (a == "--only") {
            o.only = value;
        } else {
            std::fprintf(stderr, "web_rates: unknown option '%s'\n", a.c_str());
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!parse(argc, argv, o)) {
        usage(stderr);
        return 2;
    }
    const Clock clock = pick_clock(o.wall_clock);
    std::vector<Case> cases = all_cases();
    std::printf("{\"program\": \"web_rates\", \"platform\": \"%s\", \"clock\": \"%s\", \"repetitions\": %d,"
                " \"min_ms\": %g, \"cases\": [",
                platform_name(), clock.name, o.repetitions, o.min_seconds * 1000);
    const char* separator = "\n";
    for (Case& c : cases) {
        if (!o.only.empty() && c.name.find(o.only) == std::string::npos) {
            c.release();
            continue;
        }
        std::printf("%s  {\"name\": %s, \"pixels_per_call\": %lld", separator, json_string(c.name).c_str(),
                    static_cast<long long>(c.pixels));
        separator = ",\n";
        if (!c.skipped.empty()) {
            std::printf(", \"skipped\": %s}", json_string(c.skipped).c_str());
        } else {
            const Result r = measure(c, clock, o);
            std::printf(", \"calls_per_repetition\": %lld, \"ns_per_call\": %.3f",
                        static_cast<long long>(r.calls_per_repetition), r.best_seconds_per_call * 1e9);
            // A repetition shorter than a tick of the clock has no rate.
            if (r.best_seconds_per_call > 0)
                std::printf(", \"calls_per_s\": %.6g, \"mpx_per_s\": %.6g", 1.0 / r.best_seconds_per_call,
                            double(c.pixels) / r.best_seconds_per_call / 1e6);
            else
                std::printf(", \"calls_per_s\": null, \"mpx_per_s\": null");
            std::printf(", \"checksum\": \"%016llx\"}", static_cast<unsigned long long>(r.sum));
        }
        std::fflush(stdout);
        c.release();
    }
    std::printf("\n]}\n");
    return 0;
}
