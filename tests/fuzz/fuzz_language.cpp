// Language files on arbitrary text: loaded beside the program as a text file
// or as an object of "language.dat", then used for translation.
#include <string>
#include <unistd.h>

#include "fuzz_support.h"
#include "platform/runtime.h"
#include "vintrel/config.h"

using namespace vintrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string program = fuzz::path("program");
    pc::set_executable_path(program.c_str());
    const std::string text_file = fuzz::path("xxtext.cfg");
    const std::string datafile = fuzz::path("language.dat");
    unlink(text_file.c_str());
    unlink(datafile.c_str());
    // The first byte chooses the kind of file; the rest is its content.
    bool as_datafile = size > 0 && (data[0] & 1);
    if (size > 0) {
        ++data;
        --size;
    }
    fuzz::write(as_datafile ? datafile : text_file, data, size);

    static const char setting[] = "language = xx\n";
    config_set_data(setting, int(sizeof setting - 1));
    config_reload_texts();
    std::string key(reinterpret_cast<const char*>(data), size < 32 ? size : 32);
    for (const char* message : {"Not a valid VGA resolution", "Can't find VBEAF.DRV", "OK", key.c_str()}) {
        const char* text = config_get_text(message);
        if (!text) __builtin_trap();
    }
    config_cleanup();
    return 0;
}
