// The pieces of the file and mode selectors that stand on their own: the
// sorted list of a directory's names, the characters the path box takes,
// the drives that can be chosen, and the mode selector's rows.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vintrel/gui.h"

namespace vintrel::gui {

// An item of a selector's array; the fields not given are zero.
inline DialogItem selector_item(DialogHandler handler, int x, int y, int width = 0, int height = 0,
                                uint32_t flags = 0, int shortcut = 0, void* data = nullptr, int arg_a = 0) {
    DialogItem d{};
    d.handler = handler;
    d.x = x;
    d.y = y;
    d.width = width;
    d.height = height;
    d.flags = flags;
    d.shortcut = shortcut;
    d.data = data;
    d.arg_a = arg_a;
    return d;
}

// --------------------------------------------------------- file names
// The names of one directory: directories first (with a trailing '\\'),
// each group in alphabetical order without regard to case.
struct FileNameList {
    char directory[260];  // the directory read, with its separator
    char** names;
    int count;
    int capacity;
};

FileNameList* file_names_create();  // none when memory runs out (ENOMEM)
void file_names_clear(FileNameList* list);
void file_names_destroy(FileNameList* list);
// Reads the directory part of `path` into `list`, keeping files whose
// extension is one of `extensions` (separated by spaces, commas or
// semicolons; null keeps all). 0, or -1 with errno when the directory could
// not be read (the names found before the failure stay).
int file_names_read(FileNameList* list, const char* path, const char* extensions);
// Whether the extension of `name` is one of `extensions`.
bool extension_listed(const char* name, const char* extensions);
// Whether `extensions` names exactly one extension.
bool single_extension(const char* extensions);

// --------------------------------------------------------- path box
// What the path box does with a typed key code: the key to hand to the edit
// box (letters upper case, '/' as '\\'), or -1 when the character is refused.
int path_key_filter(int key, bool long_names);

// --------------------------------------------------------- drives
// The letters of the drives that can be made current, in order, ended by
// 0; the current drive stays as it was. Returns their number.
int drives_available(char letters[27]);

// --------------------------------------------------------- mode selector
struct ModeSize {
    const char* text;
    int width, height;
};
inline constexpr int MODE_SIZES = 32;
extern const ModeSize mode_sizes[MODE_SIZES];

struct ModeDepth {
    const char* text;
    int depth;
};
inline constexpr int MODE_DEPTHS = 5;
extern const ModeDepth mode_depths[MODE_DEPTHS];

// One row of the driver list: "Autodetect" (tag 0) first, then the driver
// table's entries in the order shown.
struct DriverRow {
    uint32_t tag;
    const char* name;
};
// Fills at most `room` rows; returns how many.
int driver_rows(DriverRow* rows, int room);

}  // namespace vintrel::gui
