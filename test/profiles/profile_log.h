// The profile logs: what the profiles measured, as the text files the user
// saves, and the writing of such a file without losing an old one.
#pragma once

#include <cstdint>
#include <string>

namespace vintrel {

inline constexpr int PROFILE_DRAW_MODES = 6;
inline constexpr int PROFILE_PRIMITIVES = 11;
inline constexpr int PROFILE_OTHERS = 14;
inline constexpr int PROFILE_POLYTYPES = 7;
inline constexpr int PROFILE_3D_SETS = 4;

// Indices into Profile2dResults::other.
enum ProfileOther {
    PROFILE_TEXTOUT,
    PROFILE_VRAM_BLIT,
    PROFILE_VRAM_BLIT_ALIGNED,
    PROFILE_MEMORY_BLIT,
    PROFILE_MEMORY_BLIT_ALIGNED,
    PROFILE_VRAM_MASKED_BLIT,
    PROFILE_MEMORY_MASKED_BLIT,
    PROFILE_DRAW_SPRITE,
    PROFILE_DRAW_RLE_SPRITE,
    PROFILE_DRAW_COMPILED_SPRITE,
    PROFILE_DRAW_TRANS_SPRITE,
    PROFILE_DRAW_TRANS_RLE_SPRITE,
    PROFILE_DRAW_LIT_SPRITE,
    PROFILE_DRAW_LIT_RLE_SPRITE,
};

// The 3D result sets, in the order the log lists them.
enum Profile3dSet { PROFILE_SCREEN_NO_MMX, PROFILE_SCREEN_MMX, PROFILE_MEMORY_NO_MMX, PROFILE_MEMORY_MMX };

// The screen a profile ran on.
struct ProfileScreen {
    std::string driver_name;
    std::string description;
    int visible_width = 0, visible_height = 0;
    int virtual_width = 0, virtual_height = 0;
    int depth = 8;
    int32_t caps = 0;
};

// Call counts of two-second runs (the logs show them per second). A count
// that is not positive marks a run that did not take place.
struct Profile2dResults {
    long primitive[PROFILE_DRAW_MODES][PROFILE_PRIMITIVES] = {};
    long other[PROFILE_OTHERS] = {};
};

struct Profile3dResults {
    long count[PROFILE_3D_SETS][PROFILE_POLYTYPES] = {};
    bool measured[PROFILE_3D_SETS] = {};
};

// The current driver and screen bitmap.
ProfileScreen profile_current_screen();

// The 2-D log; `memory` for the memory-bitmap profile (size and depth only).
std::string profile_log_2d(const ProfileScreen& screen, const Profile2dResults& results, bool memory);
std::string profile_log_3d(const ProfileScreen& screen, const Profile3dResults& results);

// Writes `text` to `path` (a name as the file selector gives it) beside the
// old file, which it replaces only when complete. 0, or -1 with errno set.
int profile_write_file(const char* path, const std::string& text);
// The same for a path on the host (the command line's).
int profile_write_host_file(const char* host_path, const std::string& text);

}  // namespace vintrel
