// The datafile reader on arbitrary files: object names, nested objects and the
// datafile appended to the program, through every '#'-name service.
#include "fuzz_support.h"
#include "platform/runtime.h"
#include "vintrel/datafile.h"
#include "vintrel/filename.h"

using namespace vintrel;

namespace {

void read_object(const std::string& name) {
    PackFile* f = packfile_open(name.c_str(), "r");
    if (!f) return;
    unsigned char block[512];
    while (packfile_read(block, sizeof block, f) > 0) {
    }
    packfile_close(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string file = fuzz::path("data.dat");
    fuzz::write(file, data, size);
    for (const char* object : {"#A", "#a/B", "#dir#inner", "#B/C/D"}) read_object(file + object);
    file_check((file + "#A").c_str(), 0x21, nullptr);
    file_get_size((file + "#dir/inner").c_str());

    // The same bytes at the end of a program.
    pc::set_executable_path(file.c_str());
    read_object("#");
    read_object("#A");
    read_object("#dir/inner");
    pc::set_executable_path(nullptr);
    return 0;
}
