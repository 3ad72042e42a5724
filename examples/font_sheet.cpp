// Renders every glyph of the built-in font, 16 to a row with hexadecimal
// row and column labels, and saves the picture as a PNG.
//
//   font_sheet [file.png]            mode 13h screen, through a screenshot
//   font_sheet --scale N [file.png]  memory bitmap, enlarged N times (1-16)
//
// The default file is font_sheet.png. The picture is written beside the file
// and renamed over it when complete.
//
// When the screen mode cannot be set, the memory bitmap is used instead.
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "vintrel/display.h"
#include "vintrel/font.h"
#include "vintrel/gfx.h"
#include "vintrel/vintrel.h"

using namespace vintrel;

namespace {

// These values index kColours and are also the pixel values drawn into the sheet, so their order
// must match that table.
enum : int { kBackground = 0, kInk = 1, kLabel = 2, kCell = 3 };

// Components run from 0 to 63, the range palette_set_color gets on the screen path; encode_png
// widens them to PNG bytes through color_scale_6.
const RgbColor kColours[] = {{4, 6, 16, 0}, {63, 63, 63, 0}, {63, 50, 16, 0}, {10, 13, 26, 0}};

// Needs a bitmap of 320x200: the last column starts at x = 32 + 15 * 16 = 272 and the last row at
// y = 20 + 14 * 12 = 188, so its 8-pixel glyphs end at y = 195.
void draw_sheet(Bitmap* b) {
    clear(b);
    text_mode(-1);
    textout_middle(b, text_font, "Vintrel built-in font, codes 32..255", b->width / 2, 3, kLabel);
    const int left = 32, top = 20, pitch_x = 16, pitch_y = 12;
    for (int column = 0; column < 16; ++column)
        textout_format(b, text_font, left + column * pitch_x, top, kLabel, "%X", column);
    // Codes below 32 are left out, so rows run from 2 to 15. Subtracting 1 keeps the first row, at
    // y = 32, clear of the column labels at y = 20.
    for (int row = 2; row < 16; ++row) {
        int y = top + (row - 1) * pitch_y;
        textout_format(b, text_font, left - 26, y, kLabel, "%X0", row);
        for (int column = 0; column < 16; ++column) {
            int x = left + column * pitch_x;
            // The row is the high hexadecimal digit and the column the low one: row 4, column 1
            // gives 65, "A". The zero ends the string.
            char text[2] = {char(row * 16 + column), 0};
            // The cell shows each glyph's 8x8 box.
            text_mode(kCell);
            textout(b, text_font, text, x, y, kInk);
        }
        text_mode(-1);
    }
}

const char usage[] =
    "usage: font_sheet [--scale N] [FILE.png]\n"
    "Draws the 224 glyphs of the built-in font and saves the picture as FILE.png\n"
    "(default font_sheet.png). Without --scale the picture is a screenshot of the\n"
    "320x200 screen; --scale N (1 to 16) draws into a memory bitmap and enlarges it\n"
    "N times.\n";

constexpr int kMaxScale = 16;

// Returns 0 or -1 and leaves `file` open in both cases; the caller closes it.
int encode_png(FILE* file, Bitmap* b, int scale) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // With no error handlers given, libpng reports a failure in a later call by jumping back here,
    // so this branch cleans up for those as well as for a failed allocation. Testing info first
    // keeps png_jmpbuf away from a null png.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return -1;
    }
    png_init_io(png, file);
    const int w = b->width * scale, h = b->height * scale;
    png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> line(size_t(w) * 3);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Integer division repeats each source pixel: at scale 3, output columns 0 to 2 all
            // read column 0. The mask keeps the index within the four colours.
            const RgbColor& c = kColours[getpixel(b, x / scale, y / scale) & 3];
            line[size_t(x) * 3 + 0] = png_byte(color_scale_6[c.r]);
            line[size_t(x) * 3 + 1] = png_byte(color_scale_6[c.g]);
            line[size_t(x) * 3 + 2] = png_byte(color_scale_6[c.b]);
        }
        png_write_row(png, line.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return 0;
}

// Writes beside `path` and renames over it, so a failure leaves no partial file.
int write_png(const char* path, Bitmap* b, int scale) {
    // mkstemp replaces the six X characters in place. Staying in the target's directory keeps both
    // names on one file system, which rename needs.
    std::string temp = std::string(path) + ".tmp-XXXXXX";
    int fd = ::mkstemp(temp.data());
    if (fd < 0) return -1;
    FILE* file = ::fdopen(fd, "wb");
    if (!file) {
        ::close(fd);
        ::unlink(temp.c_str());
        return -1;
    }
    int result = encode_png(file, b, scale);
    // Buffered data may only reach the disk here, so a failed close counts as a failed write. It
    // also closes fd.
    if (std::fclose(file) != 0) result = -1;
    if (result == 0) {
        // The mask can only be read by setting it, hence the second call. mkstemp creates a
        // private file; with a mask of 022 the picture gets the usual 0644.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::chmod(temp.c_str(), 0666 & ~mask);
        if (::rename(temp.c_str(), path) != 0) result = -1;
    }
    if (result != 0) ::unlink(temp.c_str());
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    // 0 means --scale was not given, which selects the screen path below.
    int scale = 0;
    const char* path = nullptr;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (!std::strcmp(a, "--help") || !std::strcmp(a, "-h")) {
            std::fputs(usage, stdout);
            return 0;
        }
        if (!std::strcmp(a, "--scale")) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "font_sheet: --scale needs a number (1 to %d)\n", kMaxScale);
                return 2;
            }
            const char* number = argv[++i];
            char* end = nullptr;
            long value = std::strtol(number, &end, 10);
            // Rejects an empty argument, trailing characters as in "4x", and overflow, which
            // strtol clamps to a value outside the range.
            if (end == number || *end || value < 1 || value > kMaxScale) {
                std::fprintf(stderr, "font_sheet: --scale \"%s\": not a number from 1 to %d\n", number, kMaxScale);
                return 2;
            }
            scale = int(value);
        } else if (a[0] == '-' && a[1]) {
            std::fprintf(stderr, "font_sheet: unknown option \"%s\"\n%s", a, usage);
            return 2;
        } else if (path) {
            std::fprintf(stderr, "font_sheet: one file name only (\"%s\" and \"%s\" given)\n", path, a);
            return 2;
        } else {
            // A lone "-" also lands here and is taken as an ordinary file name.
            path = a;
        }
    }
    if (!path) path = "font_sheet.png";
    if (lib_init() != 0) return 1;

    int result;
    // The mode is set only when no scale was given; if that fails, control falls to the memory
    // bitmap.
    if (scale <= 0 && gfx_set_mode(GFX_VGA, 320, 200, 0, 0) == 0) {
        for (int i = 0; i < 4; ++i) palette_set_color(i, &kColours[i]);
        draw_sheet(screen_bitmap);
        result = display_screenshot(path);
        // Must follow the screenshot, which needs the graphics screen still in place.
        gfx_set_mode(GFX_CARD_TEXT, 0, 0, 0, 0);
    } else {
        Bitmap* sheet = bitmap_create_depth(8, 320, 200);
        if (!sheet) return 1;
        draw_sheet(sheet);
        // After a failed mode set scale is still 0, so the sheet is saved at its own size; --scale
        // 4 gives 1280x800.
        result = write_png(path, sheet, scale > 0 ? scale : 1);
        bitmap_destroy(sheet);
    }
    lib_exit();
    if (result != 0) {
        std::fprintf(stderr, "font_sheet: cannot write %s\n", path);
        return 1;
    }
    std::printf("wrote %s\n", path);
    return 0;
}
