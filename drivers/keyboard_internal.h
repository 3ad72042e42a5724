// What the keyboard driver's files share: the scancode tables' defaults, the
// custom set's filling at installation and the pinning of the tables.
#pragma once

namespace vintrel {

// The extended, modifier and keypad tables back to their defaults.
void keyboard_reset_tables();
// The custom set as installation leaves it: the built-in tables in slots 0..3,
// zeros in the others.
void keyboard_fill_custom_layout();
void keyboard_pin_layouts();

}  // namespace vintrel
