// The file selector's list of names: one directory scanned through the DOS
// file system, filtered by extension, directories first, sorted once the
// scan is over.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "gui/selectors_internal.h"
#include "vintrel/filename.h"

namespace vintrel::gui {

namespace {

// Directories, files, and every entry the file selector shows.
constexpr int LISTED_ATTRIBUTES = FILE_ATTR_READONLY | FILE_ATTR_DIRECTORY | FILE_ATTR_ARCHIVE;

int lower(int c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

bool is_list_separator(char c) { return c == ' ' || c == ',' || c == ';'; }

bool is_directory_name(const char* name) {
    const size_t len = std::strlen(name);
    return len > 0 && name[len - 1] == '\\';
}

// Alphabetical without regard to case, a directory's '\\' left out; names
// equal but for case keep a fixed order.
bool name_before(const char* a, const char* b) {
    const bool dir_a = is_directory_name(a), dir_b = is_directory_name(b);
    if (dir_a != dir_b) return dir_a;
    const size_t len_a = std::strlen(a) - (dir_a ? 1 : 0), len_b = std::strlen(b) - (dir_b ? 1 : 0);
    for (size_t i = 0; i < len_a && i < len_b; ++i) {
        const int ca = lower(static_cast<unsigned char>(a[i])), cb = lower(static_cast<unsigned char>(b[i]));
        if (ca != cb) return ca < cb;
    }
    if (len_a != len_b) return len_a < len_b;
    return std::strcmp(a, b) < 0;
}

struct ScanContext {
    FileNameList* list;
    const char* extensions;
};

bool add_name(FileNameList* list, const char* name, bool directory) {
    if (list->count == list->capacity) {
        const int grown = list->capacity ? list->capacity * 2 : 256;
        auto* names = static_cast<char**>(std::realloc(list->names, size_t(grown) * sizeof(char*)));
        if (!names) return false;
        list->names = names;
        list->capacity = grown;
    }
    size_t len = std::strlen(name);
    auto* copy = static_cast<char*>(std::malloc(len + (directory ? 2 : 1)));
    if (!copy) return false;
    std::memcpy(copy, name, len);
    if (directory) copy[len++] = '\\';
    copy[len] = '\0';
    list->names[list->count++] = copy;
    return true;
}

void found(const char* full_name, int attributes, void* param) {
    auto* context = static_cast<ScanContext*>(param);
    char name[256];
    std::strncpy(name, filename_name_part(full_name), sizeof name - 1);
    name[sizeof name - 1] = '\0';
    filename_fix_case(name);
    const bool directory = attributes & FILE_ATTR_DIRECTORY;
    if (!directory && context->extensions && !extension_listed(name, context->extensions)) return;
    if (std::strcmp(name, ".") == 0) return;
    // Setting errno ends the scan.
    if (!add_name(context->list, name, directory)) errno = ENOMEM;
}

}  // namespace

bool extension_listed(const char* name, const char* extensions) {
    const char* ext = filename_extension_part(name);
    const size_t ext_len = std::strlen(ext);
    const char* p = extensions;
    while (*p) {
        while (is_list_separator(*p)) ++p;
        const char* start = p;
        while (*p && !is_list_separator(*p)) ++p;
        const size_t len = size_t(p - start);
        if (len == 0 || len != ext_len) continue;
        size_t i = 0;
        while (i < len && lower(static_cast<unsigned char>(start[i])) == lower(static_cast<unsigned char>(ext[i]))) ++i;
        if (i == len) return true;
    }
    return false;
}

bool single_extension(const char* extensions) {
    return extensions && *extensions && !std::strpbrk(extensions, " ,;");
}

FileNameList* file_names_create() {
    auto* list = static_cast<FileNameList*>(std::calloc(1, sizeof(FileNameList)));
    if (!list) errno = ENOMEM;
    return list;
}

void file_names_clear(FileNameList* list) {
    for (int i = 0; i < list->count; ++i) std::free(list->names[i]);
    list->count = 0;
}

void file_names_destroy(FileNameList* list) {
    if (!list) return;
    file_names_clear(list);
    std::free(list->names);
    std::free(list);
}

int file_names_read(FileNameList* list, const char* path, const char* extensions) {
    file_names_clear(list);
    filename_replace_name(list->directory, path, "*.*", int(sizeof list->directory));
    ScanContext context{list, extensions};
    errno = 0;
    file_scan(list->directory, LISTED_ATTRIBUTES, found, &context);
    const int error = errno;
    std::sort(list->names, list->names + list->count, name_before);
    // Back to the directory alone.
    *const_cast<char*>(filename_name_part(list->directory)) = '\0';
    if (error) {
        errno = error;
        return -1;
    }
    return 0;
}

}  // namespace vintrel::gui
