// Ready-made modal dialogs: the message box with up to three lines and three
// buttons, the file selector (path edit box, sorted file list, drive list)
// and the graphics mode selector (driver, resolution and colour depth).
#pragma once

#include <cstdint>

namespace vintrel {

// A message box: lines and buttons may be null; the shortcuts are key codes
// (13 Enter, 27 Esc). 1, 2 or 3 for the first, second or third button; 3
// also after Esc.
int alert_show3(const char* line1, const char* line2, const char* line3, const char* button1, const char* button2,
                const char* button3, int shortcut1, int shortcut2, int shortcut3);
// The same with at most two buttons: 1 or 2 (Esc gives 2).
int alert_show(const char* line1, const char* line2, const char* line3, const char* button1, const char* button2,
               int shortcut1, int shortcut2);

// Lets the user choose a file. `path` (at least 80 bytes) is edited in
// place and holds the chosen path; `extensions` ("txt", "pcx;bmp" ...) or
// null limits the files listed. Non-zero when a file was chosen.
int file_selector_run(const char* title, char* path, const char* extensions);

// Lets the user choose a graphics mode; the values passed in preselect the
// lists and the chosen ones are written back (also on cancel). Card 0 is
// autodetection. Non-zero on OK, 0 on Cancel.
int mode_selector_run(int* card, int* width, int* height, int* depth);

}  // namespace vintrel
