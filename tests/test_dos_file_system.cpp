// The simulated PC's DOS file system, as the library reaches it: drive
// letters over a temporary tree, names in any case, ".." and links at a
// drive's root, find-first / find-next with DOS masks and attributes, long
// names off, the temporary drive, and the drive-map variables.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/dos_file_system.h"
#include "platform/machine.h"
#include "platform/runtime.h"
#include "support/fresh_machine.h"
#include "support/temp_dir.h"
#include "vintrel/config.h"
#include "vintrel/filename.h"
#include "vintrel/packfile.h"
#include "vintrel/platform.h"

using namespace vintrel;
using vintrel::test::FreshMachine;
using vintrel::test::TempDir;
using vintrel::test::write_file;

namespace {

// A machine whose C: is `root/` inside a fresh temporary directory, which
// also holds a file outside the drive.
class DosFiles : public ::testing::Test {
protected:
    // Members are set up in the order of their declaration, so dir_ must stay declared before
    // root_, whose path is made from it.
    DosFiles() : root_(dir_.file("root")) {
        mkdir(root_.c_str(), 0700);
        // Sits one level above the drive's root, where a name that climbed out with .. or through
        // a link would find it.
        write_file(dir_.file("outside.txt"), std::string("not on any drive"));
    }

    pc::MachineConfig config(bool long_names = true) const {
        pc::MachineConfig c = FreshMachine::manual_config();
        // Drives are indexed from A: as 0, so 2 is C: and 3 is D:.
        c.drives[2] = root_;
        c.long_names = long_names;
        return c;
    }
    std::string on_c(const std::string& relative) const { return root_ + "/" + relative; }

    // Every name find-first / find-next gives for `pattern`.
    static std::vector<std::string> found(const char* pattern, int attributes) {
        std::vector<std::string> names;
        DosFind* find = platform_dos_find_open(pattern, attributes);
        // An open that fails gives a marker instead of names, which keeps a missing directory
        // apart from a search that matches nothing and gives an empty list.
        if (!find) return {"<no directory>"};
        DosFindData entry;
        while (platform_dos_find_next(find, &entry) == 0) names.push_back(entry.name);
        EXPECT_EQ(errno, ENOENT);
        platform_dos_find_close(find);
        return names;
    }

    // Gives the host path, or "error" and the errno value, so one string comparison checks success
    // and failure alike.
    static std::string resolved(const char* name) {
        char host[4096];
        if (platform_dos_resolve(name, host, sizeof host) != 0) return "error " + std::to_string(errno);
        return host;
    }

    TempDir dir_;
    std::string root_;
};

}  // namespace

TEST_F(DosFiles, NamesInAnyCaseFindTheFileAnExactMatchFirst) {
    FreshMachine m(config());
    mkdir(on_c("Games").c_str(), 0700);
    write_file(on_c("Games/Level1.DAT"), std::string("one"));
    // Two names that differ only in case, which needs a host file system that tells them apart. In
    // byte order upper case comes first, so Twin, matching neither exactly, gets TWIN.
    write_file(on_c("twin"), std::string("lower"));
    write_file(on_c("TWIN"), std::string("upper"));
    struct Case {
        const char* name;
        std::string host;
    } cases[] = {
        {"C:\\GAMES\\LEVEL1.DAT", on_c("Games/Level1.DAT")},
        {"c:/games/level1.dat", on_c("Games/Level1.DAT")},
        {"\\Games\\Level1.DAT", on_c("Games/Level1.DAT")},
        {"twin", on_c("twin")},
        {"TWIN", on_c("TWIN")},
        {"Twin", on_c("TWIN")},  // no exact match: the first in name order
        {"games\\New.Sav", on_c("Games/New.Sav")},  // a file about to be made
    };
    for (const Case& c : cases) EXPECT_EQ(resolved(c.name), c.host) << c.name;
    // The library opens them so too.
    PackFile* f = packfile_open("GAMES\\LEVEL1.DAT", "r");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(packfile_getc(f), 'o');
    packfile_close(f);
    EXPECT_EQ(file_get_size("games/level1.dat"), 3);
}

TEST_F(DosFiles, NamesNeverLeaveTheirDrive) {
    FreshMachine m(config());
    write_file(on_c("inside.txt"), std::string("on C:"));
    char canonical[256];
    // A .. at the root stays at the root, so the three steps up change nothing. The canonical name
    // is made without needing the file: there is no outside.txt on C:.
    ASSERT_EQ(platform_dos_canonical("..\\..\\..\\outside.txt", canonical, sizeof canonical), 0);
    EXPECT_STREQ(canonical, "C:\\outside.txt");
    EXPECT_EQ(resolved("C:\\..\\outside.txt"), on_c("outside.txt"));
    // Cleared so that the ENOENT below can only come from this open.
    errno = 0;
    EXPECT_EQ(packfile_open("..\\outside.txt", "r"), nullptr);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(file_is_present("\\..\\..\\inside.txt"), -1);

    // A link out of the root is refused, for reading and for making files.
    ASSERT_EQ(symlink(dir_.path().c_str(), on_c("escape").c_str()), 0);
    // The link leads to the directory above root_, where outside.txt does exist, so the error must
    // be EACCES for the refusal and not ENOENT.
    EXPECT_EQ(resolved("escape\\outside.txt"), "error " + std::to_string(EACCES));
    EXPECT_EQ(resolved("ESCAPE\\new.txt"), "error " + std::to_string(EACCES));
    errno = 0;
    EXPECT_EQ(packfile_open("escape/outside.txt", "r"), nullptr);
    EXPECT_EQ(errno, EACCES);
    // One that stays inside is followed.
    ASSERT_EQ(symlink(on_c("inside.txt").c_str(), on_c("alias").c_str()), 0);
    EXPECT_EQ(file_get_size("ALIAS"), 5);
}

TEST_F(DosFiles, DrivesAndCurrentDirectories) {
    TempDir d_root;
    pc::MachineConfig c = config();
    c.drives[3] = d_root.path();
    FreshMachine m(c);
    mkdir(on_c("Sub").c_str(), 0700);
    write_file(on_c("Sub/here.txt"), std::string("x"));
    write_file(d_root.file("on_d.txt"), std::string("dd"));

    // A: and B: are absent unless configured.
    EXPECT_EQ(resolved("A:\\X"), "error " + std::to_string(ENOENT));
    EXPECT_EQ(file_is_present("b:\\anything"), 0);

    ASSERT_EQ(platform_dos_change_directory("sub"), 0);
    EXPECT_EQ(file_get_size("HERE.TXT"), 1);
    // A failed change must leave the current directory as it was, which the last check of this
    // test, C:\sub\x, would show.
    EXPECT_NE(platform_dos_change_directory("\\no-such-dir"), 0);
    // D: keeps its own current directory; "D:" alone changes the drive.
    EXPECT_EQ(file_get_size("d:on_d.txt"), 2);
    ASSERT_EQ(platform_dos_change_directory("D:"), 0);
    char canonical[256];
    ASSERT_EQ(platform_dos_canonical("x", canonical, sizeof canonical), 0);
    EXPECT_STREQ(canonical, "D:\\x");
    ASSERT_EQ(platform_dos_canonical("c:x", canonical, sizeof canonical), 0);
    // C: is no longer the current drive but still has its directory. The name shows sub as it was
    // given to the change, not the host's spelling Sub.
    EXPECT_STREQ(canonical, "C:\\sub\\x");
}

// Two letters with the same host path count as one floppy drive. It answers to A: first; the other
// letter gets EACCES until function 0x440F of interrupt 0x21 switches it, and then A: is the one
// refused.
TEST_F(DosFiles, OneFloppyWithTwoLettersAnswersToOneAtATime) {
    TempDir floppy;
    write_file(floppy.file("game.dat"), std::string("g"));
    pc::MachineConfig c = config();
    c.drives[0] = floppy.path();
    c.drives[1] = floppy.path();
    FreshMachine m(c);
    EXPECT_EQ(file_is_present("a:\\game.dat"), -1);
    errno = 0;
    EXPECT_EQ(file_is_present("b:\\game.dat"), 0);
    EXPECT_EQ(errno, EACCES);
    // DOS is told the drive is B: now (0x440F).
    RealModeRegs regs{};
    regs.eax = 0x440F;
    // Drives count from 1 here, so 2 is B:; the low byte of eax gives back the drive now in force.
    regs.ebx = 2;
    platform_real_interrupt(0x21, &regs);
    EXPECT_EQ(regs.eax & 0xFF, 2u);
    EXPECT_EQ(file_is_present("B:\\GAME.DAT"), -1);
    errno = 0;
    EXPECT_EQ(packfile_open("a:\\game.dat", "r"), nullptr);
    EXPECT_EQ(errno, EACCES);
}

// With different paths the letters are separate drives, so neither has to be switched to, and a
// file on one is not seen on the other.
TEST_F(DosFiles, TwoFloppiesAnswerEachToItsOwnLetter) {
    TempDir a, b;
    write_file(a.file("on_a"), std::string("a"));
    write_file(b.file("on_b"), std::string("b"));
    pc::MachineConfig c = config();
    c.drives[0] = a.path();
    c.drives[1] = b.path();
    FreshMachine m(c);
    EXPECT_EQ(file_is_present("a:on_a"), -1);
    EXPECT_EQ(file_is_present("b:on_b"), -1);
    EXPECT_EQ(file_is_present("b:on_a"), 0);
}

// The expected lists are in byte order of the names as reported, upper case before lower. With
// long names off they are reported in upper case, so NOTES.TXT then comes before README.TXT, the
// reverse of the first row.
TEST_F(DosFiles, FindFirstAndNextFollowDosMasksAndAttributes) {
    mkdir(on_c("Saves").c_str(), 0700);
    write_file(on_c("Readme.TXT"), std::string("r"));
    write_file(on_c("notes.txt"), std::string("n"));
    write_file(on_c("Data.Dat"), std::string("d"));
    write_file(on_c("MAKEFILE"), std::string("m"));
    write_file(on_c(".hidden"), std::string("h"));
    write_file(on_c("Saves/slot1.sav"), std::string("s"));
    write_file(on_c("locked.dat"), std::string("l"));
    chmod(on_c("locked.dat").c_str(), 0400);
    constexpr int FILES = pc::DOS_ATTR_READONLY | pc::DOS_ATTR_ARCHIVE;
    struct Case {
        // *.* also matches a name without an extension, such as MAKEFILE, and *. matches only such
        // names. Hidden files and directories appear only when their attribute is asked for; . and
        // .. are listed in saves but not in the root.
        const char* pattern;
        int attributes;
        std::vector<std::string> names;
        bool long_names;
    } cases[] = {
        {"*.txt", FILES, {"Readme.TXT", "notes.txt"}, true},
        {"C:\\*.DAT", FILES, {"Data.Dat", "locked.dat"}, true},
        {"*.*", FILES, {"Data.Dat", "MAKEFILE", "Readme.TXT", "locked.dat", "notes.txt"}, true},
        {"*.*", FILES | pc::DOS_ATTR_DIRECTORY | pc::DOS_ATTR_HIDDEN,
         {".hidden", "Data.Dat", "MAKEFILE", "Readme.TXT", "Saves", "locked.dat", "notes.txt"}, true},
        {"*.", FILES, {"MAKEFILE"}, true},
        {"?eadme.t?t", FILES, {"Readme.TXT"}, true},
        {"saves\\*.*", FILES | pc::DOS_ATTR_DIRECTORY, {".", "..", "slot1.sav"}, true},
        {"makefile", FILES, {"MAKEFILE"}, true},
        {"nothing.*", FILES, {}, true},
        {"*.txt", FILES, {"NOTES.TXT", "README.TXT"}, false},
    };
    for (const Case& c : cases) {
        // Whether long names are shown is part of the machine's configuration, so each row needs a
        // machine of its own.
        FreshMachine m(config(c.long_names));
        EXPECT_EQ(found(c.pattern, c.attributes), c.names) << c.pattern;
    }
    FreshMachine m(config());
    EXPECT_EQ(found("nowhere\\*.*", FILES), std::vector<std::string>{"<no directory>"});
    DosFind* find = platform_dos_find_open("l*.dat", FILES);
    ASSERT_NE(find, nullptr);
    DosFindData entry;
    ASSERT_EQ(platform_dos_find_next(find, &entry), 0);
    EXPECT_EQ(entry.attributes, pc::DOS_ATTR_READONLY | pc::DOS_ATTR_ARCHIVE);
    EXPECT_EQ(entry.size, 1u);
    EXPECT_NE(entry.dos_time >> 16, 0u);  // a date after 1980
    platform_dos_find_close(find);
    // The library's scan sees the same, with names built from the pattern.
    std::vector<std::string> scanned;
    // The callback captures nothing, so the list travels through the param pointer. The names keep
    // the directory as typed, SAVES/, and take the file name from the disk.
    file_scan(
        "SAVES/*.SAV", FILES,
        [](const char* name, int, void* param) { static_cast<std::vector<std::string>*>(param)->push_back(name); },
        &scanned);
    EXPECT_EQ(scanned, std::vector<std::string>{"SAVES/slot1.sav"});
}

TEST_F(DosFiles, LanguageFileInAnyCaseAndUpperCaseConfigurationBesideTheProgram) {
    FreshMachine m(config());
    unsetenv("VINTREL");
    write_file(on_c("frtext.cfg"), std::string("[language]\nOK = D'accord\n"));
    write_file(on_c("VINTREL.CFG"), std::string("where = upper case file\n"));
    pc::set_executable_path(on_c("game.exe").c_str());
    EXPECT_STREQ(platform_executable_path(), "C:\\game.exe");
    EXPECT_STREQ(config_get_string(nullptr, "where", ""), "upper case file");
    // The language gives the first part of the file name, fr before text.cfg, and frtext.cfg is
    // the only such file here, so each spelling must end at it.
    for (const char* language : {"FR", "Fr", "fr"}) {
        config_set_string(nullptr, "language", language);
        config_reload_texts();
        EXPECT_STREQ(config_get_text("OK"), "D'accord") << language;
    }
    // The configuration and the executable path are kept outside this test, so both are reset for
    // the tests that follow.
    config_cleanup();
    pc::set_executable_path(nullptr);
}

TEST_F(DosFiles, TemporaryFilesLiveOnTheTemporaryDrive) {
    TempDir temporaries;
    const char* old = std::getenv("TMPDIR");
    // Copied because setenv may make the pointer from getenv invalid; afterwards old only tells
    // whether the variable was set.
    const std::string saved = old ? old : "";
    setenv("TMPDIR", temporaries.path().c_str(), 1);
    {
        // Made after TMPDIR is changed and gone at the end of this block, before TMPDIR is put
        // back.
        FreshMachine m(config());
        char name[64], second[64];
        ASSERT_EQ(platform_dos_temp_file(name, sizeof name), 0);
        ASSERT_EQ(platform_dos_temp_file(second, sizeof second), 0);
        EXPECT_STRNE(name, second);
        EXPECT_EQ(name[0], 'Z');
        const std::string host = resolved(name);
        // rfind from position 0 tests whether the path starts with the directory; 0 means it does.
        EXPECT_EQ(host.rfind(temporaries.path() + "/", 0), 0u) << host;
        EXPECT_EQ(file_get_size(name), 0);
        EXPECT_EQ(file_remove(name), 0);
        EXPECT_EQ(file_remove(second), 0);
        // A chunk's temporary file goes with the chunk.
        PackFile* f = packfile_open("chunky.dat", "w");
        ASSERT_NE(f, nullptr);
        PackFile* chunk = packfile_open_chunk(f, 1);
        ASSERT_NE(chunk, nullptr);
        packfile_write("abcabcabc", 9, chunk);
        // Closing the chunk gives back the file it was opened in, which still has to be closed;
        // the result of that second close is the one checked.
        EXPECT_EQ(packfile_close(packfile_close_chunk(chunk)), 0);
        // The two files above were removed by name, so anything left here would be the chunk's.
        EXPECT_EQ(vintrel::test::list_dir(temporaries.path()), std::vector<std::string>{});
    }
    if (old) setenv("TMPDIR", saved.c_str(), 1);
    else unsetenv("TMPDIR");
}

TEST(DosDriveVariables, BadValuesAreNamedAndTheDefaultUsed) {
    TempDir dir;
    struct Case {
        const char* variable;
        std::string value;
        const char* message;  // empty: accepted
    } cases[] = {
        {"VINTREL_DRIVE_D", dir.path(), ""},
        {"VINTREL_DRIVE_E", dir.file("missing"), "is not a directory; there is no drive E:"},
        {"VINTREL_DRIVE_C", dir.file("missing"), "is not a directory; drive C: is the current directory"},
        {"VINTREL_LONG_NAMES", "maybe", "VINTREL_LONG_NAMES=\"maybe\" is neither on nor off; using on"},
        {"VINTREL_LONG_NAMES", "off", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variable + std::string("=") + c.value);
        const char* old = std::getenv(c.variable);
        std::string saved = old ? old : "";
        setenv(c.variable, c.value.c_str(), 1);
        ::testing::internal::CaptureStderr();
        pc::MachineConfig config = pc::MachineConfig::from_environment();
        std::string err = ::testing::internal::GetCapturedStderr();
        if (old) setenv(c.variable, saved.c_str(), 1);
        else unsetenv(c.variable);
        if (*c.message) {
            EXPECT_NE(err.find(c.variable), std::string::npos) << err;
            EXPECT_NE(err.find(c.message), std::string::npos) << err;
        } else {
            EXPECT_EQ(err, "");
        }
        const std::string variable = c.variable;
        if (variable == "VINTREL_DRIVE_D") {
            EXPECT_EQ(config.drives[3], dir.path());
        } else if (variable == "VINTREL_DRIVE_E") {
            // An empty path means different things by letter: E: does not exist, while C: below is
            // the current directory.
            EXPECT_EQ(config.drives[4], "");
        } else if (variable == "VINTREL_DRIVE_C") {
            EXPECT_EQ(config.drives[2], "");  // the current directory
        } else {
            // The value maybe is refused and the default holds, so in these rows only off turns
            // long names off.
            EXPECT_EQ(config.long_names, c.value != "off");
        }
    }
}
