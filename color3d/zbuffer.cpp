// The z-buffer: one float per pixel, 1/z of the nearest polygon drawn there.
#include <cstring>

#include "color3d/poly_internal.h"

namespace vintrel {

Bitmap* zbuffer_current = nullptr;

int zbuffer_prepare(Bitmap* b, uint32_t value) {
    if (!b) {
        if (zbuffer_current) bitmap_destroy(zbuffer_current);
        zbuffer_current = nullptr;
        return 0;
    }
    if (!zbuffer_current) {
        zbuffer_current = bitmap_create_depth(32, b->width, b->height);
        if (!zbuffer_current) return -1;
    }
    zbuffer_current->ops->fill_all(zbuffer_current, int(value));
    return 0;
}

}  // namespace vintrel
