// The vpack tool: what it makes, the library reads, and the other way round.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "platform/runtime.h"
#include "support/temp_dir.h"
#include "vintrel/config.h"
#include "vintrel/datafile.h"

using namespace vintrel;
using vintrel::test::read_file;
using vintrel::test::read_text;
using vintrel::test::TempDir;
using vintrel::test::write_file;

namespace {

// Runs the built vpack binary through the shell and checks its files, messages and exit statuses
// against the library. Packing, datafiles and appending are checked by opening the tool's output
// with packfile_open, and in the first test also the other way round. The later tests start from
// the ready-made files of VpackFiles and look at refusals, failed writes, messages, listings, help
// and permissions. The library's password, configuration and executable path are process-wide, so
// a test that sets one puts it back before it ends.
const std::string tool = std::string(VINTREL_BINARY_DIR) + "/tools/vpack";

// The caller quotes the file names inside `arguments`, since the string goes to the shell as it
// is. Standard output and standard error both land in `output`, so a message is found there
// whichever stream it was written to. The result is the exit status, or -1 when the process did
// not exit normally.
int run(const std::string& arguments, const std::string& output = "/dev/null") {
    std::string command = "'" + tool + "' " + arguments + " >'" + output + "' 2>&1";
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string read_all(PackFile* f) {
    std::string out;
    // Kept as an int so that a byte of 0xFF (255) stays apart from the negative value that ends
    // the loop.
    int c;
    while ((c = packfile_getc(f)) >= 0) out += char(c);
    return out;
}

}  // namespace

TEST(VpackTool, PackedFilesReadBackThroughTheLibrary) {
    TempDir dir;
    std::string text;
    // 542 lines of 7 bytes and 1458 of 8 make 15458 bytes, repeating after 37 lines. The packed
    // file must therefore come out below 7729 bytes, which a mere copy would not.
    for (int i = 0; i < 2000; ++i) text += "line " + std::to_string(i % 37) + "\n";
    write_file(dir.file("in.txt"), text);
    ASSERT_EQ(run("pack -p secret '" + dir.file("in.txt") + "' '" + dir.file("out.vpk") + "'"), 0);
    EXPECT_LT(read_file(dir.file("out.vpk")).size(), text.size() / 2);
    // The password given to the tool with -p has to be set here too, and before the open, or the
    // library could not read the file.
    packfile_set_password("secret");
    PackFile* f = packfile_open(dir.file("out.vpk").c_str(), "rp");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(read_all(f), text);
    packfile_close(f);
    // Cleared before the library packs its own file: the unpack below is run without -p, and the
    // last check relies on a file packed without a password being refused when one is given.
    packfile_set_password(nullptr);

    // And the tool expands what the library packed.
    f = packfile_open(dir.file("lib.vpk").c_str(), "wp");
    packfile_write(text.data(), int(text.size()), f);
    packfile_close(f);
    ASSERT_EQ(run("unpack '" + dir.file("lib.vpk") + "' '" + dir.file("back.txt") + "'"), 0);
    EXPECT_EQ(read_text(dir.file("back.txt")), text);
    EXPECT_NE(run("unpack -p wrong '" + dir.file("lib.vpk") + "' '" + dir.file("x") + "'"), 0);
}

TEST(VpackTool, DatafilesFromDirectories) {
    TempDir dir;
    mkdir(dir.file("src").c_str(), 0755);
    mkdir(dir.file("src/keys").c_str(), 0755);
    write_file(dir.file("src/frtext.cfg"), std::string("[language]\nOK = D'accord\n"));
    write_file(dir.file("src/keys/us.cfg"), std::string("[key_ascii]\nkey1 = 27\n"));
    // The second pass makes the same language.dat again with -c, so both forms must give the same
    // objects and texts.
    for (const char* flags : {"", "-c"}) {
        std::string data = dir.file("language.dat");
        ASSERT_EQ(run(std::string("make ") + flags + " '" + data + "' '" + dir.file("src/frtext.cfg") + "' '" +
                      dir.file("src/keys") + "'"),
                  0);
        // The directory keys becomes a nested datafile, and the dot of us.cfg an underscore, hence
        // the object path keys/us_cfg. Mode "r" suffices with or without -c.
        PackFile* f = packfile_open((data + "#keys/us_cfg").c_str(), "r");
        ASSERT_NE(f, nullptr) << flags;
        EXPECT_EQ(read_all(f), "[key_ascii]\nkey1 = 27\n");
        packfile_close(f);

        // The language lookup finds the object by the language's name.
        pc::set_executable_path(dir.file("program").c_str());
        // 13 is the length of the text "language = fr". The language fr leads to the object
        // frtext_cfg, made from frtext.cfg.
        config_set_data("language = fr", 13);
        config_reload_texts();
        EXPECT_STREQ(config_get_text("OK"), "D'accord") << flags;
        // Drops the loaded texts and settings, so that the second pass has to read the newly made
        // datafile instead of answering from the first one.
        config_cleanup();
        pc::set_executable_path(nullptr);

        ASSERT_EQ(run("list '" + data + "'", dir.file("listing")), 0);
        std::string listing = read_text(dir.file("listing"));
        EXPECT_NE(listing.find("frtext_cfg"), std::string::npos) << listing;
        // us_cfg lies inside the nested datafile keys, so finding it shows that the listing goes
        // down into nested datafiles.
        EXPECT_NE(listing.find("us_cfg"), std::string::npos) << listing;
    }
}

TEST(VpackTool, AppendedDatafileIsFoundByTheProgram) {
    TempDir dir;
    write_file(dir.file("hello.txt"), std::string("appended hello"));
    ASSERT_EQ(run("make '" + dir.file("d.dat") + "' '" + dir.file("hello.txt") + "'"), 0);
    write_file(dir.file("program"), std::string(1000, 'P'));
    ASSERT_EQ(run("append '" + dir.file("program") + "' '" + dir.file("d.dat") + "'"), 0);
    pc::set_executable_path(dir.file("program").c_str());
    // With nothing before the '#', the object is looked up in the datafile appended to the program
    // itself, which is why the executable path is set first.
    PackFile* f = packfile_open("#hello_txt", "r");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(read_all(f), "appended hello");
    packfile_close(f);
    pc::set_executable_path(nullptr);
    // Appending must leave the program's own 1000 bytes unchanged at the front of the file.
    EXPECT_EQ(read_text(dir.file("program")).substr(0, 1000), std::string(1000, 'P'));
}

namespace {

// The names in `dir`, hidden ones included, sorted.
std::vector<std::string> entries(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    // A directory iterator gives no fixed order; sorting lets two snapshots be compared with ==.
    std::sort(names.begin(), names.end());
    return names;
}

std::string numbered_lines(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += "line " + std::to_string(i) + "\n";
    return text;
}

// A scratch directory holding a text file, a packed copy, a datafile and a
// program with the datafile appended.
struct VpackFiles {
    TempDir dir;
    std::string text = numbered_lines(3000);
    // Gives the full path in single quotes, ready for the shell command that run() builds.
    std::string q(const std::string& name) const { return "'" + dir.file(name) + "'"; }

    // The order matters: a.txt and sub must exist before make reads them, and d.dat before it is
    // appended to the program. The checks are EXPECT because a fatal ASSERT returns from its
    // function and cannot be used in a constructor.
    VpackFiles() {
        write_file(dir.file("a.txt"), text);
        mkdir(dir.file("sub").c_str(), 0755);
        write_file(dir.file("sub/b.txt"), std::string("inner"));
        EXPECT_EQ(run("pack " + q("a.txt") + " " + q("a.vpk")), 0);
        EXPECT_EQ(run("make " + q("d.dat") + " " + q("a.txt") + " " + q("sub")), 0);
        write_file(dir.file("program"), std::string(500, 'P'));
        EXPECT_EQ(run("append " + q("program") + " " + q("d.dat")), 0);
    }
};

}  // namespace

TEST(VpackTool, InputThatIsTheOutputIsRefusedAndKept) {
    VpackFiles f;
    // A second name for the same file. Comparing path names would not notice that hardlink is
    // a.txt, so the tool has to compare the files themselves.
    ASSERT_EQ(link(f.dir.file("a.txt").c_str(), f.dir.file("hardlink").c_str()), 0);
    const struct {
        const char* arguments;  // {X} stands for a file of the scratch directory
        const char* victim;
    } cases[] = {
        {"pack {a.txt} {a.txt}", "a.txt"},
        {"pack {a.txt} {hardlink}", "a.txt"},
        {"headed {a.txt} {a.txt}", "a.txt"},
        {"unpack {a.vpk} {a.vpk}", "a.vpk"},
        {"unpack {d.dat}#a_txt {d.dat}", "d.dat"},
        {"make {d.dat} {a.txt} {d.dat}", "d.dat"},
        {"make {sub/x.dat} {sub}", "sub/b.txt"},
        {"append {d.dat} {d.dat}", "d.dat"},
    };
    for (const auto& c : cases) {
        // Only the last case may write sub/x.dat: nothing there is the output yet.
        std::string arguments = c.arguments, expanded;
        // Replaces {name} by the quoted full path and copies the rest. "{d.dat}#a_txt" becomes
        // '<dir>/d.dat'#a_txt, which the shell joins into one word. Setting i to the closing brace
        // lets the loop's ++i step past it.
        for (size_t i = 0; i < arguments.size(); ++i) {
            if (arguments[i] != '{') {
                expanded += arguments[i];
                continue;
            }
            size_t end = arguments.find('}', i);
            expanded += f.q(arguments.substr(i + 1, end - i - 1));
            i = end;
        }
        if (expanded.find("x.dat") != std::string::npos) {
            // The output inside the packed directory: made once, then it is an input.
            ASSERT_EQ(run(expanded), 0);
            EXPECT_NE(run(expanded, f.dir.file("message")), 0);
            EXPECT_NE(read_text(f.dir.file("message")).find("itself"), std::string::npos);
            continue;
        }
        // Read before the run, since a tool that opened its output first would already have
        // emptied the input.
        const auto before = read_file(f.dir.file(c.victim));
        EXPECT_NE(run(expanded, f.dir.file("message")), 0) << expanded;
        std::string message = read_text(f.dir.file("message"));
        EXPECT_TRUE(message.find("same file") != std::string::npos || message.find("itself") != std::string::npos)
            << expanded << ": " << message;
        EXPECT_EQ(read_file(f.dir.file(c.victim)), before) << expanded;
    }
}

TEST(VpackTool, FailedWriteKeepsTheOldOutputAndLeavesNoTemporaryFile) {
    VpackFiles f;
    std::string big;
    // The arithmetic is unsigned because the product reaches 399999 * 7919 = 3167592081, beyond a
    // signed int but still within 32 bits.
    for (unsigned i = 0; i < 400000; ++i) big += char((i * 7919u) >> 3 ^ i);
    write_file(f.dir.file("big"), big);
    // Taken after big is written, so that a temporary file left behind by the tool is the one
    // thing that could make a later listing differ.
    const auto before = entries(f.dir.path());
    const auto old_datafile = read_file(f.dir.file("d.dat"));
    // The file size limit stops every write past 64 KB, as a full disk would.
    for (const std::string command : {"pack", "headed", "make"}) {
        std::string arguments = command == "make" ? "make " + f.q("d.dat") + " " + f.q("big")
                                                  : command + " " + f.q("big") + " " + f.q("d.dat");
        // The limit is set in the child shell and ends with it, leaving the test process alone.
        // run() is not used because ulimit has to come before the tool in the same shell.
        int status = std::system(("ulimit -f 64; '" + tool + "' " + arguments + " >'" + f.dir.file("message") +
                                  "' 2>&1")
                                     .c_str());
        // Writing past the limit raises SIGXFSZ, which by default kills the process. Status 1
        // shows that the tool outlived it and reported the failure itself.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << command;
        EXPECT_NE(read_text(f.dir.file("message")).find("no space left writing '" + f.dir.file("d.dat") + "'"),
                  std::string::npos)
            << read_text(f.dir.file("message"));
        // The test's own message file would otherwise show up as an extra entry in the comparison
        // below.
        std::filesystem::remove(f.dir.file("message"));
        EXPECT_EQ(read_file(f.dir.file("d.dat")), old_datafile) << command;
        EXPECT_EQ(entries(f.dir.path()), before) << command;
    }
}

TEST(VpackTool, BadInputsGiveTheirMessage) {
    VpackFiles f;
    std::string random;
    for (int i = 0; i < 3000; ++i) random += char(i * 2654435761u >> 13);
    write_file(f.dir.file("random.bin"), random);
    auto datafile = read_file(f.dir.file("d.dat"));
    // Half a datafile keeps its valid beginning, so the tool must notice the missing end while
    // reading, not from the header.
    datafile.resize(datafile.size() / 2);
    write_file(f.dir.file("cut.dat"), datafile);
    const struct {
        // Strings rather than the const char* of the other tables, because the texts are put
        // together at run time from the scratch directory's path and must outlive the initialiser.
        std::string arguments;
        std::string message;
    } cases[] = {
        {"unpack -p wrong " + f.q("a.vpk") + " " + f.q("out"), "wrong password or not a packed file"},
        {"list -p wrong " + f.q("d.dat"), "wrong password or not a packed file"},
        {"list " + f.q("random.bin"), "cannot read '" + f.dir.file("random.bin") + "'"},
        {"unpack " + f.q("random.bin") + " " + f.q("out"), "wrong password or not a packed file"},
        {"list " + f.q("cut.dat"), "file is truncated"},
        {"unpack " + f.q("cut.dat") + "#sub/b_txt " + f.q("out"), "file is truncated"},
        {"pack " + f.q("sub") + " " + f.q("out"), "'" + f.dir.file("sub") + "': is a directory"},
        {"pack " + f.q("a.txt") + " " + f.q("sub"), "cannot write '" + f.dir.file("sub") + "': is a directory"},
        {"unpack " + f.q("d.dat") + "#x " + f.q("out"), "no such object 'x' in '" + f.dir.file("d.dat") + "'"},
        {"unpack " + f.q("none.dat") + "#x " + f.q("out"), "cannot read '" + f.dir.file("none.dat") + "': no such file"},
        {"append " + f.q("program") + " " + f.q("none.dat"), "'" + f.dir.file("none.dat") + "': no such file"},
        {"append " + f.q("program") + " " + f.q("a.txt"), "'" + f.dir.file("a.txt") + "'"},
        {"pack " + f.q("a.txt") + " " + f.q("nodir/out"), "no such directory"},
        {"frobnicate", "unknown command 'frobnicate'"},
        {"pack -z " + f.q("a.txt") + " " + f.q("out"), "unknown option '-z'"},
        {"pack " + f.q("a.txt"), "wrong number of arguments for pack"},
        {"pack -p", "option -p needs a password"},
    };
    for (const auto& c : cases) {
        EXPECT_NE(run(c.arguments, f.dir.file("message")), 0) << c.arguments;
        std::string message = read_text(f.dir.file("message"));
        EXPECT_NE(message.find(c.message), std::string::npos) << c.arguments << "\n" << message;
        // Pieces of the system's texts for errno values. They would tell the user nothing about
        // what is wrong with the file.
        for (const char* raw : {"out of domain", "Bad address", "Success"})
            EXPECT_EQ(message.find(raw), std::string::npos) << message;
        // The cases share the name out, so a failed command must not leave even a partial file
        // there.
        EXPECT_FALSE(std::filesystem::exists(f.dir.file("out"))) << c.arguments;
    }
}

TEST(VpackTool, ListTellsWhatAFileIs) {
    VpackFiles f;
    const struct {
        const char* file;
        const char* kind;
    } cases[] = {
        {"d.dat", "compressed datafile"},
        {"program", "program with a datafile appended"},
        {"a.vpk", "compressed file"},
        {"d.dat#sub", "datafile object holding a datafile"},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(run("list " + f.q(c.file), f.dir.file("listing")), 0) << c.file;
        std::string listing = read_text(f.dir.file("listing"));
        EXPECT_NE(listing.find(c.kind), std::string::npos) << listing;
    }
    // The listing still holds the output of the last row, d.dat#sub, so that row must stay last.
    // b_txt is the object made from sub/b.txt.
    EXPECT_NE(read_text(f.dir.file("listing")).find("b_txt"), std::string::npos);
}

TEST(VpackTool, HelpGoesToStandardOutput) {
    TempDir dir;
    for (const char* option : {"--help", "-h", "pack --help"}) {
        // The two streams go to separate files, which run() cannot do because it merges them.
        int status = std::system(("'" + tool + "' " + option + " >'" + dir.file("out") + "' 2>'" + dir.file("err") + "'").c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << option;
        std::string text = read_text(dir.file("out"));
        for (const char* command : {"pack IN OUT", "unpack IN OUT", "make OUT PATH", "list FILE", "append PROGRAM"})
            EXPECT_NE(text.find(command), std::string::npos) << command;
        EXPECT_EQ(read_text(dir.file("err")), "");
    }
}

TEST(VpackTool, OutputsGetTheUsualPermissions) {
    VpackFiles f;
    for (const char* umask : {"022", "077"}) {
        // Each pass must create the file anew, or the mode from the first umask could carry over
        // into the second.
        std::filesystem::remove(f.dir.file("p.vpk"));
        int status = std::system(
            ("umask " + std::string(umask) + "; '" + tool + "' pack " + f.q("a.txt") + " " + f.q("p.vpk")).c_str());
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        struct stat st;
        ASSERT_EQ(stat(f.dir.file("p.vpk").c_str(), &st), 0);
        // The usual mode is 0666 less the umask: 022 leaves 0644 and 077 leaves 0600. The & 0777
        // removes the file type bits from st_mode.
        EXPECT_EQ(st.st_mode & 0777, std::string(umask) == "022" ? 0644u : 0600u) << umask;
    }
    // Appending keeps the program's own permissions.
    chmod(f.dir.file("program").c_str(), 0751);
    // 0751 is a mode that neither umask above yields, so finding it afterwards means it was taken
    // from the program file. The program already carries a datafile from the fixture, so this is a
    // second append.
    ASSERT_EQ(run("append " + f.q("program") + " " + f.q("d.dat")), 0);
    struct stat st;
    ASSERT_EQ(stat(f.dir.file("program").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0751u);
}
