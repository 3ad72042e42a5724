// The two layouts of the profile log, line by line, and their writing.
#include "test/profiles/profile_log.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>

#include <unistd.h>

#include "core/file_replace.h"
#include "vintrel/vintrel.h"

namespace vintrel {

namespace {

// The attribute has the compiler check the arguments against the format wherever that is a
// literal; formats taken from the tables below depend on their entries being right.
void append(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Formats into a fixed buffer, so at most 255 characters of a line reach the log. Longer fixed
// texts are added to the string directly.
void append(std::string& out, const char* format, ...) {
    char line[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    out += line;
}

// The runs last two seconds; the log shows calls per second.
long per_second(long count) { return count / 2; }

// The head shared by the 3D log and the 2D screen log; the memory log has a shorter one of its
// own.
void append_driver(std::string& out, const ProfileScreen& s) {
    append(out, "Graphics driver: %s\n", s.driver_name.c_str());
    append(out, "Description: %s\n\n", s.description.c_str());
    append(out, "Screen size: %dx%d\n", s.visible_width, s.visible_height);
    append(out, "Virtual screen size: %dx%d\n", s.virtual_width, s.virtual_height);
    append(out, "Color depth: %d bpp\n\n\n", s.depth);
}

// Entry i describes capability bit i + 3, so the 17 entries stand for bits 3 to 19 and their order
// must follow the bits.
constexpr const char* kCapsLines[] = {
    "    solid scanline fills\n",     "    xor scanline fills\n",        "    solid pattern scanline fills\n",
    "    copy pattern scanline fills\n", "    solid area fills\n",        "    xor area fills\n",
    "    solid pattern area fills\n", "    copy pattern area fills\n",   "    solod lines\n",
    "    xor lines\n",                "    solid triangles\n",           "    xor triangles\n",
    "    fixed width text output\n",  "    vram->vram blits\n",          "    masked vram->vram blits\n",
    "    mem->vram blits\n",          "    masked mem->vram blits\n",
};
constexpr int kFirstAccelBit = 3;

// Ordered by the first index of the primitive results, so a heading and its figures match only by
// position.
constexpr const char* kModeHeadings[PROFILE_DRAW_MODES] = {
    "DRAW_MODE_SOLID results:\n\n",          "DRAW_MODE_XOR results:\n\n",
    "DRAW_MODE_COPY_PATTERN results:\n\n",   "DRAW_MODE_SOLID_PATTERN results:\n\n",
    "DRAW_MODE_MASKED_PATTERN results:\n\n", "DRAW_MODE_TRANS results:\n\n",
};

// Each entry is itself used as a format with one long argument, so it must hold exactly one %ld
// and no other per cent sign.
constexpr const char* kPrimitiveLines[PROFILE_PRIMITIVES] = {
    "    putpixel()      - %ld\n", "    hline()         - %ld\n", "    vline()         - %ld\n",
    "    line()          - %ld\n", "    rectfill()      - %ld\n", "    circle()        - %ld\n",
    "    circlefill()    - %ld\n", "    ellipse()       - %ld\n", "    ellipsefill()   - %ld\n",
    "    arc()           - %ld\n", "    triangle()      - %ld\n",
};

// The label part of each "Other functions" line; the rate (or N/A) follows.
constexpr const char* kOtherLabels[PROFILE_OTHERS] = {
    "    textout()                    - ", "    vram->vram blit()            - ",
    "    aligned vram->vram blit()    - ", "    blit() from memory           - ",
    "    aligned blit() from memory   - ", "    vram->vram masked_blit()     - ",
    "    masked_blit() from memory    - ", "    draw_sprite()                - ",
    "    draw_rle_sprite()            - ", "    draw_compiled_sprite()       - ",
    "    draw_trans_sprite()          - ", "    draw_trans_rle_sprite()      - ",
    "    draw_lit_sprite()            - ", "    draw_lit_rle_sprite()        - ",
};

// Picks out the three blits within video memory, whose missing result is logged as N/A instead of
// 0.
bool video_to_video(int other) {
    return other == PROFILE_VRAM_BLIT || other == PROFILE_VRAM_BLIT_ALIGNED || other == PROFILE_VRAM_MASKED_BLIT;
}

// Ordered by set number, the same index that selects the measured flags and the counts.
constexpr const char* kSetHeadings[PROFILE_3D_SETS] = {
    "Screen profile results, no MMX:\n\n", "Screen profile results, using MMX:\n\n",
    "Memory profile results, no MMX:\n\n", "Memory profile results, using MMX:\n\n",
};

constexpr const char* kPolytypeLines[PROFILE_POLYTYPES] = {
    "    flat      - %ld\n", "    gcol      - %ld\n", "    grgb      - %ld\n", "    atex      - %ld\n",
    "    ptex      - %ld\n", "    atex lit  - %ld\n", "    ptex lit  - %ld\n",
};

}  // namespace

// The visible size comes from the driver and the virtual size from the screen bitmap. Without a
// driver the bitmap's size serves for both, and without a bitmap the virtual size and the depth
// keep their defaults.
ProfileScreen profile_current_screen() {
    ProfileScreen s;
    const GfxDriver* d = gfx_current_driver;
    if (d) {
        s.driver_name = d->title ? d->title : "";
        s.description = d->description ? d->description : "";
        s.visible_width = d->view_width;
        s.visible_height = d->view_height;
    }
    if (screen_bitmap) {
        s.virtual_width = screen_bitmap->width;
        s.virtual_height = screen_bitmap->height;
        s.depth = screen_bitmap->ops->depth;
        if (!d) {
            s.visible_width = screen_bitmap->width;
            s.visible_height = screen_bitmap->height;
        }
    }
    s.caps = gfx_caps;
    return s;
}

// The memory layout gives only a size and a depth, and leaves out the driver and acceleration
// parts. From the drawing modes on, both layouts are the same.
std::string profile_log_2d(const ProfileScreen& s, const Profile2dResults& r, bool memory) {
    std::string out = "Vintrel 3.1 profile results\n\n";
    if (memory) {
        append(out, "Memory bitmap size: %dx%d\n", s.visible_width, s.visible_height);
        append(out, "Color depth: %d bpp\n\n\n", s.depth);
    } else {
        append_driver(out, s);
        out += "Hardware acceleration:\n\n";
        bool any = false;
        for (int bit = kFirstAccelBit; bit < kFirstAccelBit + int(std::size(kCapsLines)); ++bit) {
            // Bit 3 prints the first line of the table and bit 19 the last. The bits below 3 do
            // not describe acceleration here and are passed over.
            if (s.caps & (int32_t(1) << bit)) {
                out += kCapsLines[bit - kFirstAccelBit];
                any = true;
            }
        }
        // Bits above the listed ones still count as acceleration.
        if (!any && (uint32_t(s.caps) >> kFirstAccelBit) == 0) out += "    <none>\n";
        out += "\n\n";
    }
    for (int mode = 0; mode < PROFILE_DRAW_MODES; ++mode) {
        out += kModeHeadings[mode];
        // The counts cover two seconds, so 1001 calls are logged as 500.
        for (int p = 0; p < PROFILE_PRIMITIVES; ++p) append(out, kPrimitiveLines[p], per_second(r.primitive[mode][p]));
        out += "\n\n";
    }
    out += "Other functions:\n\n";
    for (int o = 0; o < PROFILE_OTHERS; ++o) {
        out += kOtherLabels[o];
        // The test looks at the raw count, not the halved one: a single call in the whole run is
        // logged as 0, and only a count of 0 or less as N/A.
        if (video_to_video(o) && r.other[o] <= 0) out += "N/A\n";
        else append(out, "%ld\n", per_second(r.other[o]));
    }
    out += "\n";
    return out;
}

std::string profile_log_3d(const ProfileScreen& s, const Profile3dResults& r) {
    std::string out = "Vintrel 3.1 - 3D rendering profile results\n\n";
    append_driver(out, s);
    for (int set = 0; set < PROFILE_3D_SETS; ++set) {
        // A set that was not measured leaves no trace, not even its heading, so a log can hold
        // fewer than the four sets.
        if (!r.measured[set]) continue;
        out += kSetHeadings[set];
        for (int t = 0; t < PROFILE_POLYTYPES; ++t) append(out, kPolytypeLines[t], per_second(r.count[set][t]));
        out += "\n\n";
    }
    return out;
}

// Returns 0, or -1 with errno set to a value other than 0. Clearing errno first keeps an older
// error from being reported as the reason.
int profile_write_file(const char* path, const std::string& text) {
    errno = 0;
    PackFile* f = packfile_open(path, "w");
    if (!f) {
        if (!errno) errno = EIO;
        return -1;
    }
    // A short write marks the stream failed, so closing keeps the old file.
    if (packfile_write(text.data(), int(text.size()), f) != int(text.size())) f->flags |= PF_ERROR;
    // The stream's state and errno are both taken before the close, which ends the use of f and
    // may change errno.
    const bool failed = packfile_has_error(f);
    int saved = errno;
    errno = 0;
    const int closed = packfile_close(f);
    if (failed || closed != 0) {
        // The close's own code comes first, then the error from writing, and EIO when neither left
        // one.
        errno = closed ? closed : (saved ? saved : EIO);
        return -1;
    }
    return 0;
}

// Writes through a replacement handle and tells the close whether the text is complete. An empty
// text skips the loop and counts as complete.
int profile_write_host_file(const char* host_path, const std::string& text) {
    const int handle = replacement_open(host_path);
    if (handle < 0) return -1;
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(handle, text.data() + done, text.size() - done);
        // A signal that interrupts the call before anything is written is no failure, so the same
        // piece is tried again.
        if (n < 0 && errno == EINTR) continue;
        // Stopping on 0 as well keeps a call that makes no progress from looping for ever.
        if (n <= 0) break;
        // A write may take only part of the text: if 600 of 1000 bytes go out, the next round
        // starts at byte 600 and offers the remaining 400.
        done += size_t(n);
    }
    // Saved before the close, which may overwrite it.
    const int saved = errno;
    const bool complete = done == text.size();
    // The close comes before the check for completeness, so the handle is given back on a failed
    // write too.
    if (!replacement_close(handle, complete)) return -1;
    if (!complete) {
        errno = saved ? saved : EIO;
        return -1;
    }
    return 0;
}

}  // namespace vintrel
