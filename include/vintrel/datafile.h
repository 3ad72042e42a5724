// Datafiles: a stream whose content is "VNT.", an object count and the
// objects, each made of properties ("prop", type, size, data) followed by its
// type word and its chunk. Names of the form datafile#object (and "#object"
// for the datafile appended to the program) open one object for reading.
#pragma once

#include <cstdint>

#include "vintrel/packfile.h"

namespace vintrel {

inline constexpr uint32_t DATAFILE_MAGIC = 0x564E542E;    // "VNT."
inline constexpr uint32_t DATAFILE_PROPERTY = 0x70726F70;  // "prop"
inline constexpr uint32_t DATAFILE_NAME = 0x4E414D45;      // "NAME"
// Object types written by the library's own tools.
inline constexpr uint32_t DATAFILE_TYPE_DATA = 0x44415441;  // "DATA"
inline constexpr uint32_t DATAFILE_TYPE_FILE = 0x46494C45;  // "FILE": a nested datafile

inline constexpr int DATAFILE_NAME_MAX = 255;

// Opens a '#' name (read modes only).
PackFile* packfile_open_special(const char* name, const char* mode);
// Finds the object `path` ("name", "dir/inner", "dir#inner") in a datafile
// positioned just after its magic; on failure f is closed.
PackFile* packfile_open_object(PackFile* f, const char* path);

// Writing. A datafile is written as: datafile_write_header, then for each
// object datafile_write_property (any number), then either
// datafile_write_object with its bytes, or datafile_begin_object, the nested
// content (its own datafile_write_count and objects) and packfile_close_chunk.
int datafile_write_header(PackFile* f, int count);
int datafile_write_count(PackFile* f, int count);
int datafile_write_property(PackFile* f, uint32_t type, const void* data, int size);
int datafile_write_object(PackFile* f, uint32_t type, const void* data, int size, int pack);
PackFile* datafile_begin_object(PackFile* f, uint32_t type, int pack);

// Appends the datafile content `datafile` (a datafile file, any stream kind)
// to the end of `program` as a compressed chunk plus the "vpk+" trailer.
// Returns 0, or -1 with errno.
int datafile_append_to_program(const char* program, const char* datafile);

}  // namespace vintrel
