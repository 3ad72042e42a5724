// Driver records of the table whose drivers are not built yet: starting one
// fails and says so in lib_error_text.
#include "gfx/gfx_internal.h"
#include "vintrel/core.h"

namespace vintrel {

namespace {

// The hook signature has no room for a text, so the message is a template argument and each
// message gets its own function of the hook's type.
template <const char* Message>
Bitmap* unavailable_init(int, int, int, int, int) {
    lib_set_error(Message);
    return nullptr;
}

// Named arrays, because a string literal cannot itself be a template argument.
constexpr char vesa3_message[] = "VESA 3.0 driver not available";
constexpr char vesa2l_message[] = "VESA 2.0 (linear) driver not available";
constexpr char vesa2b_message[] = "VESA 2.0 (banked) driver not available";
constexpr char vesa1_message[] = "VESA 1.x driver not available";

// Members not assigned below keep what the empty braces give them; init is the one hook filled in.
constexpr GfxDriver placeholder(uint32_t tag, const char* title, Bitmap* (*init)(int, int, int, int, int)) {
    GfxDriver d{};
    d.tag = tag;
    d.title = title;
    d.description = title;
    d.hook_init = init;
    return d;
}

}  // namespace

// Each record must pair its tag with its own message, since that text is all that tells one failed
// start from another.
GfxDriver gfx_driver_vesa3 = placeholder(GFX_VESA3, "VESA 3.0", unavailable_init<vesa3_message>);
GfxDriver gfx_driver_vesa2l = placeholder(GFX_VESA2L, "VESA 2.0 (linear)", unavailable_init<vesa2l_message>);
GfxDriver gfx_driver_vesa2b = placeholder(GFX_VESA2B, "VESA 2.0 (banked)", unavailable_init<vesa2b_message>);
GfxDriver gfx_driver_vesa1 = placeholder(GFX_VESA1, "VESA 1.x", unavailable_init<vesa1_message>);

}  // namespace vintrel
