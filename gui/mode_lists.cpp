// The mode selector's rows: screen sizes, colour depths, and the graphics
// drivers in the order they are shown.
#include <strings.h>

#include <algorithm>
#include <iterator>

#include "gui/selectors_internal.h"
#include "vintrel/gfx.h"

namespace vintrel::gui {

// Static tables supply the size and depth rows, and driver_rows fills the caller's array from
// gfx_driver_table each time it is called. Row positions serve as list selections, so reordering a
// table changes what a stored index means.
const ModeSize mode_sizes[MODE_SIZES] = {
    {"320x200", 320, 200},   {"320x240", 320, 240},   {"640x400", 640, 400},   {"640x480", 640, 480},
    {"800x600", 800, 600},   {"1024x768", 1024, 768}, {"1280x1024", 1280, 1024}, {"1600x1200", 1600, 1200},
    {"80x80", 80, 80},       {"160x120", 160, 120},   {"256x200", 256, 200},   {"256x224", 256, 224},
    {"256x240", 256, 240},   {"256x256", 256, 256},   {"320x100", 320, 100},   {"320x350", 320, 350},
    {"320x400", 320, 400},   {"320x480", 320, 480},   {"320x600", 320, 600},   {"360x200", 360, 200},
    {"360x240", 360, 240},   {"360x270", 360, 270},   {"360x360", 360, 360},   {"360x400", 360, 400},
    {"360x480", 360, 480},   {"360x600", 360, 600},   {"376x282", 376, 282},   {"376x308", 376, 308},
    {"376x564", 376, 564},   {"400x150", 400, 150},   {"400x300", 400, 300},   {"400x600", 400, 600},
};

const ModeDepth mode_depths[MODE_DEPTHS] = {
    {" 8 bpp (256 color)", 8},  {"15 bpp (32K color)", 15}, {"16 bpp (64K color)", 16},
    {"24 bpp (16M color)", 24}, {"32 bpp (16M color)", 32},
};

namespace {

// Drivers of the first rows, in this order; any others follow by name.
constexpr uint32_t shown_first[] = {GFX_VGA,   GFX_MODEX, GFX_VESA1, GFX_VESA2B,
                                    GFX_VESA2L, GFX_VESA3, GFX_VBEAF, GFX_XTENDED};

// A tag not in the list gets the array's length, 8, and so sorts after the listed ones.
int rank(uint32_t tag) {
    const auto* at = std::find(std::begin(shown_first), std::end(shown_first), tag);
    return int(at - std::begin(shown_first));
}

}  // namespace

int driver_rows(DriverRow* rows, int room) {
    if (room <= 0) return 0;
    // Tag 0 stands for automatic choice and stays on top because the sort starts at row 1.
    rows[0] = {0, "Autodetect"};
    int count = 1;
    // The room limit applies before sorting, so a full array keeps the drivers that come first in
    // the table, not the best ranked.
    for (const GfxDriverEntry* e = gfx_driver_table; e->driver && count < room; ++e)
        rows[count++] = {e->tag, e->driver->title ? e->driver->title : ""};
    std::stable_sort(rows + 1, rows + count, [](const DriverRow& a, const DriverRow& b) {
        const int ra = rank(a.tag), rb = rank(b.tag);
        // Rank decides first; equal ranks, such as two unlisted drivers at 8, compare by name
        // without regard to case.
        if (ra != rb) return ra < rb;
        return ::strcasecmp(a.name, b.name) < 0;
    });
    return count;
}

}  // namespace vintrel::gui
