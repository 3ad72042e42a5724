// The keyboard layout shown to the host.
#include "platform/key_layout_view.h"

#include <atomic>

namespace vintrel::pc {

namespace {
std::atomic<const KeyLayoutView*> shown{nullptr};
}

const KeyLayoutView* shown_key_layout() { return shown.load(std::memory_order_acquire); }

}  // namespace vintrel::pc

namespace vintrel {

void platform_show_key_layout(const KeyLayoutView* view) { pc::shown.store(view, std::memory_order_release); }

}  // namespace vintrel
