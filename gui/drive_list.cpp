// The drives the file selector offers: every letter that can be made the
// current drive, the current one put back after each try.
#include <cctype>
#include <cerrno>

#include "gui/selectors_internal.h"
#include "vintrel/platform.h"

namespace vintrel::gui {

int drives_available(char letters[27]) {
    const int saved_errno = errno;
    char here[260];
    const bool known = platform_dos_canonical(".", here, sizeof here) == 0;
    int count = 0;
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        const char drive[3] = {letter, ':', '\0'};
        if (platform_dos_change_directory(drive) == 0) letters[count++] = letter;
    }
    if (known) {
        const char drive[3] = {here[0], ':', '\0'};
        platform_dos_change_directory(drive);
    }
    letters[count] = '\0';
    errno = saved_errno;
    return count;
}

}  // namespace vintrel::gui
