// The three profiles of the "&Test" menu: every 2-D primitive in every
// drawing mode plus blits and sprites, on the screen or on a memory bitmap
// of its size, and the 3D polygon types on the screen and in memory with and
// without MMX. Each runs the timing loops unattended and saves the rates as
// a log the user names.
#pragma once

#include "test/profiles/profile_log.h"
#include "vintrel/vintrel.h"

namespace vintrel {

// Runs the 2-D profile; with `real_screen` the drawing goes to the current
// screen bitmap (a memory bitmap) while `real_screen` is the one shown, and
// the video-to-video runs are left out. 0, or -1 when the user interrupted a
// run (the results are then incomplete). The real screen is current again
// afterwards.
int test_profile_2d(Bitmap* real_screen, Profile2dResults* results);
// The 3D profile's four sets; 0, or -1 when interrupted. The MMX and 3DNow!
// flags are as before afterwards.
int test_profile_3d(Profile3dResults* results);

// The menu callbacks (GUI_RESULT_REDRAW): run, then ask for the log file.
int test_menu_profile_screen();
int test_menu_profile_memory();
int test_menu_profile_3d();

// Unattended: runs one profile ("full" for the screen, "memory" or "3d") and
// writes its log to the host file `path`. 0; -1 with the reason on
// standard error.
int test_profile_to_file(const char* profile, const char* path);

// Asks for the log file in the file selector (`path` edited in place), with
// the overwrite question for an existing file, and writes `log` there; the
// "Error writing" message when that fails. Nothing is written on cancel.
void test_save_profile_log(char* path, const std::string& log);

// The file names offered last time (edited in place by the file selector).
extern char test_profile_log_path[256];
extern char test_profile_3d_log_path[256];

}  // namespace vintrel
