// The ready-made dialogs the program calls (the mode selector and the
// message box). A library built without them still runs the program: the
// mode selector then takes the offered mode and a message box goes to
// standard error, answered with its last button.
#pragma once

namespace vintrel {

int test_run_mode_selector(int* card, int* width, int* height, int* depth);
int test_alert(const char* line1, const char* line2, const char* line3, const char* button1, const char* button2,
               int shortcut1, int shortcut2);

}  // namespace vintrel
