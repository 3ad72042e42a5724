// The page's keys to the PC keyboard: the browser names each key by its
// position (KeyboardEvent.code: "KeyA", "ArrowUp", "NumpadEnter" ...), so a
// keyboard of any layout sends the PC's make codes, as in the window.
#pragma once

#include "platform/pc_keys.h"

namespace vintrel::pc {

struct DomKeyCode {
    const char* code;  // KeyboardEvent.code
    PcKey key;
};

// Every position the PC keyboard has; ends with {nullptr, 0}. The page reads
// this table once and sends the PC key with each event.
extern const DomKeyCode dom_key_codes[];

// The PC key at the position the browser calls `code`, or PC_KEY_NONE.
PcKey pc_key_for_dom_code(const char* code);

}  // namespace vintrel::pc
