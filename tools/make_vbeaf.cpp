// make_vbeaf: writes a driver file for the simulated accelerator card.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "../platform/accel_driver_file.h"
#include "replacement_file.h"

namespace {

using vintrel::pc::AccelDriverOptions;

// The names for --without come from accel_entry_names() at run time, so the text follows that
// table. main() sends it to stdout when it was asked for and to stderr when no output was named.
void usage(FILE* out) {
    std::fprintf(out,
                 "Usage: make_vbeaf [options] OUTPUT\n"
                 "Writes a driver file for the simulated accelerator card (load it as vbeaf.drv).\n"
                 "\n"
                 "  --linear            linear frame buffer only (the default)\n"
                 "  --banked            banked window only\n"
                 "  --both              linear frame buffer and banked window\n"
                 "  --bank-kb N         bank granularity in KB (default 64)\n"
                 "  --vendor TEXT       vendor name (default \"Vintrel Accel 2D\")\n"
                 "  --kestrix           vendor \"Kestrix Accel 2D\" with an extension entry\n"
                 "  --ext-level N       the extension level the entry reports (default 1)\n"
                 "  --init-answer HEX   the raw answer to the 'INIT' query instead\n"
                 "  --no-oem-ext        no extension entry\n"
                 "  --libc --pmod --hptr  the extension entry hands out that table\n"
                 "  --mmio              one memory-mapped register area\n"
                 "  --no-accel --no-cursor --no-triple --no-scroll\n"
                 "                      modes without 2D acceleration, hardware cursor,\n"
                 "                      triple buffering or virtual scrolling\n"
                 "  --without NAME      leave out an entry point (repeatable); NAME is one of\n"
                 "                      ");
    // Matches the 22 spaces that end the text above. A name goes on a new line when it would pass
    // column 78: at column 60 a name of 18 characters still fits, one of 19 wraps.
    int column = 22;
    for (const std::string& name : vintrel::pc::accel_entry_names()) {
        if (column + int(name.size()) > 78) {
            std::fprintf(out, "\n                      ");
            column = 22;
        }
        std::fprintf(out, "%s ", name.c_str());
        // The one is for the space printed after the name; the test above leaves it out, so only
        // that space can stand past column 78.
        column += int(name.size()) + 1;
    }
    std::fprintf(out,
                 "\n"
                 "  --version HEX       header version (default 200)\n"
                 "  --help              this text\n");
}

bool number(const char* text, int base, uint32_t* out) {
    char* end = nullptr;
    // strtoul() sets errno on overflow but does not clear it on success, so an old value would
    // look like a failure.
    errno = 0;
    unsigned long v = std::strtoul(text, &end, base);
    // The second test catches text without digits, the third leftovers such as the "k" of "64k",
    // and the last one matters where unsigned long has 64 bits. *out is left untouched on failure.
    if (errno || end == text || *end || v > 0xFFFFFFFFul) return false;
    *out = uint32_t(v);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    AccelDriverOptions o;
    const char* output = nullptr;
    bool kestrix = false, no_ext = false, raw_answer = false;
    uint32_t level = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Takes the argument after the current option, whatever it looks like, and moves the
        // loop's own i past it, so a second call for one option would eat the next argument too.
        // Exiting from here leaves nothing behind, as no output has been created yet.
        auto value = [&](const char* what) -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "make_vbeaf: %s needs %s\n", a.c_str(), what);
                std::exit(2);
            }
            return argv[++i];
        };
        auto numeric = [&](int base, const char* what) {
            const char* text = value(what);
            uint32_t v;
            if (!number(text, base, &v)) {
                std::fprintf(stderr, "make_vbeaf: %s: \"%s\" is not %s\n", a.c_str(), text, what);
                std::exit(2);
            }
            return v;
        };
        if (a == "--help" || a == "-h") {
            usage(stdout);
            return 0;
        } else if (a == "--linear") {
            // Each of --linear, --banked and --both sets both flags, so the last one given wins.
            o.linear = true;
            o.banked = false;
        } else if (a == "--banked") {
            o.linear = false;
            o.banked = true;
        } else if (a == "--both") {
            o.linear = o.banked = true;
        } else if (a == "--bank-kb") {
            o.bank_kb = numeric(10, "a number of KB");
            // 0 and 2 fail the first test and 6 leaves a remainder, while 4, 16 and 64 pass.
            if (o.bank_kb < 4 || o.bank_kb > 64 || o.bank_kb % 4) {
                std::fprintf(stderr, "make_vbeaf: --bank-kb: %u is not a multiple of 4 from 4 to 64\n", o.bank_kb);
                return 2;
            }
        } else if (a == "--vendor") {
            o.vendor = value("a name");
        } else if (a == "--kestrix") {
            kestrix = true;
        } else if (a == "--ext-level") {
            level = numeric(10, "a level from 0 to 99");
            if (level > 99) {
                std::fprintf(stderr, "make_vbeaf: --ext-level: %u is above 99\n", level);
                return 2;
            }
        } else if (a == "--init-answer") {
            o.init_answer = numeric(16, "a hexadecimal number");
            // A flag of its own, because any 32-bit number, 0 included, is accepted as an answer
            // and the value cannot tell whether it was given.
            raw_answer = true;
        } else if (a == "--no-oem-ext") {
            no_ext = true;
        } else if (a == "--libc") {
            o.libc_table = true;
        } else if (a == "--pmod") {
            o.pmod_table = true;
        } else if (a == "--hptr") {
            o.hptr_table = true;
        } else if (a == "--mmio") {
            o.mmio = true;
        } else if (a == "--no-accel") {
            o.accelerated = false;
        } else if (a == "--no-cursor") {
            o.hardware_cursor = false;
        } else if (a == "--no-triple") {
            o.triple_buffer = false;
        } else if (a == "--no-scroll") {
            o.virtual_scroll = false;
        } else if (a == "--without") {
            const char* name = value("an entry name");
            const uint32_t offset = vintrel::pc::accel_entry_offset(name);
            // Offset 0 stands for an unknown name, so a misspelt entry ends the run instead of
            // being passed on.
            if (!offset) {
                std::fprintf(stderr, "make_vbeaf: --without: no entry point is called \"%s\" (see --help)\n", name);
                return 2;
            }
            o.without.push_back(offset);
        } else if (a == "--version") {
            o.version = numeric(16, "a hexadecimal number");
        } else if (!a.empty() && a[0] == '-') {
            std::fprintf(stderr, "make_vbeaf: unknown option \"%s\" (see --help)\n", a.c_str());
            return 2;
        } else if (output) {
            std::fprintf(stderr, "make_vbeaf: one output file only (\"%s\" and \"%s\")\n", output, a.c_str());
            return 2;
        } else {
            // Points into argv, which lasts for the whole run; the string a ends with this pass of
            // the loop.
            output = argv[i];
        }
    }
    if (!output) {
        usage(stderr);
        return 2;
    }
    // Settled after the loop so that the order of the options does not matter. A raw answer wins
    // over the level, and --no-oem-ext wins over every option that would add the entry.
    if (kestrix) {
        if (o.vendor == AccelDriverOptions{}.vendor) o.vendor = "Kestrix Accel 2D";
        o.oem_ext = !no_ext;
        if (!raw_answer) o.init_answer = vintrel::pc::accel_init_answer(int(level));
    } else if (raw_answer || o.libc_table || o.pmod_table || o.hptr_table) {
        o.oem_ext = !no_ext;
    }
    // The whole file is built in memory before anything is created on disk.
    const std::vector<uint8_t> file = vintrel::pc::build_accel_driver_file(o);

    vintrel::tools::ReplacementFile out;
    if (!out.create(output)) {
        std::fprintf(stderr, "make_vbeaf: cannot write beside %s: %s\n", output, std::strerror(errno));
        return 1;
    }
    // Opens the empty file that create() made. On the failure return below, the destructor of out
    // removes it.
    FILE* f = std::fopen(out.temp().c_str(), "wb");
    const bool written = f && std::fwrite(file.data(), 1, file.size(), f) == file.size();
    // fclose() writes out what stdio still buffers, so a full disk may show only here. It is kept
    // apart from the write test so that the file is closed after a short write too.
    const bool closed = f && std::fclose(f) == 0;
    if (!written || !closed || !out.commit()) {
        std::fprintf(stderr, "make_vbeaf: cannot write %s: %s\n", output, std::strerror(errno));
        return 1;
    }
    return 0;
}
