// File-name utilities and small file-system services. Separators are '/' and
// '\\', ':' after a drive letter and '#' before a datafile object. Every result
// copied into a caller's buffer of `size` bytes is truncated to size - 1
// characters and terminated.
#pragma once

namespace vintrel {

// DOS file attributes.
inline constexpr int FILE_ATTR_READONLY = 0x01;
inline constexpr int FILE_ATTR_HIDDEN = 0x02;
inline constexpr int FILE_ATTR_SYSTEM = 0x04;
inline constexpr int FILE_ATTR_DIRECTORY = 0x10;
inline constexpr int FILE_ATTR_ARCHIVE = 0x20;

void filename_make_absolute(char* dest, const char* path, int size);
void filename_fix_case(char* name);
void filename_fix_slashes(char* name);
void filename_replace_name(char* dest, const char* path, const char* name, int size);
void filename_replace_extension(char* dest, const char* name, const char* ext, int size);
void filename_append(char* dest, const char* path, const char* name, int size);
const char* filename_name_part(const char* path);
const char* filename_extension_part(const char* name);
// Appends '\\' in place; `name` must have room for one more character.
void filename_add_separator(char* name);

// -1 when a file matching `name` (wildcards allowed in its name part) and the
// attribute mask exists; its attributes go to *attr_out when given. Else 0.
int file_check(const char* name, int attrib, int* attr_out);
int file_is_present(const char* name);
int file_get_size(const char* name);
int file_get_time(const char* name);
int file_remove(const char* name);

using FileScanCallback = void (*)(const char* full_name, int attributes, void* param);
int file_scan(const char* pattern, int attrib, FileScanCallback callback, void* param);

}  // namespace vintrel
