// Reading a directory for the file selector's list: 100 and 10 000 files
// through the simulated PC's DOS file system, sorted directories first.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "gui/selectors_internal.h"
#include "platform/machine.h"

using namespace vintrel;

namespace {

// A drive C: holding a directory of `files` files and a few directories.
class Directory {
public:
    explicit Directory(int files) {
        char name[] = "/tmp/vintrel-bench-XXXXXX";
        // mkdtemp rewrites the X's in place, which is why the name is a writable array.
        root_ = ::mkdtemp(name);
        const std::string dir = root_ + "/big";
        ::mkdir(dir.c_str(), 0755);
        for (int i = 0; i < 8; ++i) ::mkdir((dir + "/Dir" + std::to_string(i)).c_str(), 0755);
        for (int i = 0; i < files; ++i) {
            // Multiplying by a prime scatters the creation order while still using each number
            // once: with 100 files, i = 1 and 2 give File19 and File38. Every third file is a
            // .DAT, so the "txt" case has to pass over about a third of them.
            const std::string file = dir + "/File" + std::to_string((i * 7919) % files) + (i % 3 ? ".txt" : ".DAT");
            if (FILE* f = std::fopen(file.c_str(), "w")) std::fclose(f);
        }
        pc::MachineConfig config;
        config.clock = pc::ClockMode::Manual;
        // Index 2 is drive C:, so the directory made above is the one read as C:\BIG\.
        config.drives[2] = root_;
        machine_ = std::make_unique<pc::Machine>(config);
        previous_ = pc::make_current(machine_.get());
    }
    ~Directory() {
        // The previous machine becomes current first, so that the current one is never a destroyed
        // one. The files go last, once no machine has them as its drive.
        pc::make_current(previous_);
        machine_.reset();
        std::filesystem::remove_all(root_);
    }

private:
    std::string root_;
    std::unique_ptr<pc::Machine> machine_;
    pc::Machine* previous_ = nullptr;
};

void BM_FileListRead(benchmark::State& state, const char* extensions) {
    // Has to exist before the first read, because it makes its own machine the current one.
    Directory dir(int(state.range(0)));
    gui::FileNameList* list = gui::file_names_create();
    for (auto _ : state) {
        gui::file_names_read(list, "C:\\BIG\\", extensions);
        benchmark::DoNotOptimize(list->count);
    }
    state.counters["names"] = list->count;
    gui::file_names_destroy(list);
}

BENCHMARK_CAPTURE(BM_FileListRead, all, nullptr)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FileListRead, txt, "txt")->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
