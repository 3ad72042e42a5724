// Calls of the ready-made dialogs, or what stands in for them when the
// library has none.
#include "test/gui_dialogs.h"

#include <cstdio>
#include <initializer_list>

#if __has_include("vintrel/selectors.h")
#include "vintrel/selectors.h"
// Both functions test this macro, so they always agree on whether the library's dialogs are used.
#define VINTREL_HAS_SELECTORS 1
#endif

namespace vintrel {

int test_run_mode_selector(int* card, int* width, int* height, int* depth) {
#ifdef VINTREL_HAS_SELECTORS
    return mode_selector_run(card, width, height, depth);
#else
    (void)card, (void)width, (void)height, (void)depth;
    // Returns without touching the four values, so the caller's offered mode stands.
    return 1;
#endif
}

int test_alert(const char* line1, const char* line2, const char* line3, const char* button1, const char* button2,
               int shortcut1, int shortcut2) {
#ifdef VINTREL_HAS_SELECTORS
    return alert_show(line1, line2, line3, button1, button2, shortcut1, shortcut2);
#else
    (void)button1, (void)shortcut1, (void)shortcut2;
    // A null line is skipped, so messages may have fewer than three.
    for (const char* line : {line1, line2, line3})
        if (line) std::fprintf(stderr, "vintrel-test: %s\n", line);
    // Buttons count from 1; a null button2 means a single button.
    return button2 ? 2 : 1;
#endif
}

}  // namespace vintrel
