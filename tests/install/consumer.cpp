// A program built against the installed library, as a user would build one.
#include <vintrel/vintrel.h>

#include <cstdio>

int main() {
    vintrel::lib_init();
    std::printf("%s\n", vintrel::VINTREL_VERSION_TEXT);
    vintrel::lib_exit();
    return 0;
}
