// make_vbeaf: the files it writes are the card's driver files byte for byte,
// for each variant its options name; --help and bad options.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/accel_driver_file.h"
#include "platform/accel_image.h"
#include "support/temp_dir.h"

namespace pc = vintrel::pc;
namespace img = vintrel::pc::accel_image;

namespace {

// The path points into the build tree, so make_vbeaf must be built before these tests run.
const std::string tool = std::string(VINTREL_BINARY_DIR) + "/tools/make_vbeaf";

// The shell splits the arguments, so callers put file names in single quotes themselves. Error
// output joins normal output in the same file. A command ended by a signal gives -1, which no exit
// status can equal.
int run(const std::string& arguments, const std::string& output = "/dev/null") {
    const std::string command = "'" + tool + "' " + arguments + " >'" + output + "' 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A file that cannot be opened gives an empty vector, so a missing file shows up as a mismatch
// rather than an exception.
std::vector<uint8_t> bytes_of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(VbeafTool, WritesEachVariantAsTheCardReadsIt) {
    vintrel::test::TempDir dir;
    struct Case {
        const char* arguments;
        pc::AccelDriverOptions options;
    };
    std::vector<Case> cases;
    cases.push_back({"", {}});
    pc::AccelDriverOptions banked;
    banked.linear = false;
    banked.banked = true;
    banked.bank_kb = 4;
    cases.push_back({"--banked --bank-kb 4", banked});
    pc::AccelDriverOptions kestrix;
    kestrix.vendor = "Kestrix Accel 2D";
    kestrix.oem_ext = true;
    kestrix.init_answer = 0x45583037;
    kestrix.hptr_table = kestrix.libc_table = kestrix.pmod_table = true;
    kestrix.linear = kestrix.banked = true;
    cases.push_back({"--both --kestrix --ext-level 7 --hptr --libc --pmod", kestrix});
    pc::AccelDriverOptions sparse;
    // The options hold table offsets where the command line holds entry names.
    sparse.without = {pc::accel_entry_offset("DrawTrap"), pc::accel_entry_offset("SetCursor")};
    sparse.hardware_cursor = sparse.triple_buffer = false;
    cases.push_back({"--without DrawTrap --without SetCursor --no-cursor --no-triple", sparse});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        // The rounds share one file name, so each run replaces the last one's file and the sparse
        // variant is left for the header checks below.
        const std::string out = dir.file("vbeaf.drv");
        ASSERT_EQ(run(std::string(c.arguments) + " '" + out + "'"), 0);
        EXPECT_EQ(bytes_of(out), pc::build_accel_driver_file(c.options));
    }
    // What the header says for the sparse file.
    const std::vector<uint8_t> f = bytes_of(dir.file("vbeaf.drv"));
    ASSERT_GE(f.size(), img::HEADER_BYTES);
    // The explicit length 10 takes in the zero byte after the nine letters; a plain C string would
    // stop before it.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(f.data()), 10), std::string("VBEAF.DRV\0", 10));
    EXPECT_EQ(img::get32(f.data(), img::VERSION), 0x200u);
    EXPECT_EQ(img::get32(f.data(), img::DRAW_TRAP), 0u);
    EXPECT_NE(img::get32(f.data(), img::DRAW_RECT), 0u);
    // The table entry is an offset from the start of the file. The stub found there has to name
    // the same entry again.
    EXPECT_EQ(img::read_stub(f.data() + img::get32(f.data(), img::DRAW_RECT)), int(img::DRAW_RECT));
}

TEST(VbeafTool, ExplainsItselfAndRefusesBadOptions) {
    vintrel::test::TempDir dir;
    const std::string help = dir.file("help.txt");
    ASSERT_EQ(run("--help", help), 0);
    std::ifstream in(help);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_NE(text.find("Usage: make_vbeaf"), std::string::npos);
    EXPECT_NE(text.find("SrcTransBltSys"), std::string::npos);
    const std::string errors = dir.file("errors.txt");
    // Status 2 stands for a bad command line; a file that cannot be written gives 1, as in the
    // last check.
    EXPECT_EQ(run("--without Nothing '" + dir.file("x") + "'", errors), 2);
    // The temporary stream lives until the end of the full expression, so its buffer is still open
    // while the string is read from it.
    EXPECT_NE(std::string(std::istreambuf_iterator<char>(std::ifstream(errors).rdbuf()), {}).find("\"Nothing\""),
              std::string::npos);
    EXPECT_EQ(run("--ext-level 100 '" + dir.file("x") + "'"), 2);
    EXPECT_EQ(run("--bank-kb 6 '" + dir.file("x") + "'"), 2);
    EXPECT_EQ(run(""), 2);
    EXPECT_EQ(run("'" + dir.path() + "/no/such/dir/vbeaf.drv'"), 1);
}

}  // namespace
