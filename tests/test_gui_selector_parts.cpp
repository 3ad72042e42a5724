// The file and mode selectors' pieces on their own: which characters the
// path box takes, a directory's names in the order the list shows them, the
// extension filter, the drives offered, the driver rows.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "gfx/gfx_internal.h"
#include "gui/selectors_internal.h"
#include "support/fresh_machine.h"
#include "support/temp_dir.h"
#include "vintrel/gfx.h"
#include "vintrel/platform.h"

using namespace vintrel;
using vintrel::test::TempDir;

namespace {

// Calls the selectors' helper functions directly, with no dialog running. The file name and drive
// tests build a Drive, which puts C: over a fresh host directory, add entries to it where they
// need them, and then use DOS paths. The key and extension tests walk tables of inputs and
// expected answers. names_of copies a list's entries so that a whole listing can be compared at
// once.
std::vector<std::string> names_of(const gui::FileNameList* list) {
    return std::vector<std::string>(list->names, list->names + list->count);
}

// A drive C: over a fresh directory (long names on or off).
struct Drive {
    // The order of these members matters: root is made from dir, and machine's initializer runs
    // config, which creates root on the host and hands it over as C:. On destruction the machine
    // goes before the directory it uses.
    TempDir dir;
    std::string root = dir.file("c");
    test::FreshMachine machine;
    explicit Drive(bool long_names = true, const std::string& d_root = "") : machine(config(long_names, d_root)) {}
    pc::MachineConfig config(bool long_names, const std::string& d_root) {
        EXPECT_EQ(::mkdir(root.c_str(), 0755), 0);
        pc::MachineConfig c = test::manual_config();
        c.drives[2] = root;
        c.drives[3] = d_root;
        c.long_names = long_names;
        return c;
    }
    // Makes one level only, so a parent has to be made first, as "Games" before "Games/zeta".
    void dir_(const std::string& name) { EXPECT_EQ(::mkdir((root + "/" + name).c_str(), 0755), 0) << name; }
    void file(const std::string& name) { test::write_file(root + "/" + name, std::string("x")); }
};

// Frees the list even when a failed ASSERT returns from the test early. A copy of the holder would
// destroy the same list twice.
struct ListHolder {
    gui::FileNameList* list = gui::file_names_create();
    ~ListHolder() { gui::file_names_destroy(list); }
};

}  // namespace

// The filter gives back the key code to use, or -1 to refuse it. Only the low byte, the character,
// is changed: 0x352F becomes 0x355C, a backslash with the slash key's scancode still in the high
// byte. Codes with a zero low byte, such as 0x4B00, pass unchanged.
TEST(PathBoxKeys, LettersAreUpperCasedSlashesTurnedAndShortNamesRestricted) {
    const struct {
        int key;
        int long_names, short_names;  // -1: refused
    } cases[] = {
        {0x2E63, 0x2E43, 0x2E43},  // c -> C
        {0x2E43, 0x2E43, 0x2E43},
        {0x352F, 0x355C, 0x355C},  // '/' -> '\'
        {0x2B5C, 0x2B5C, 0x2B5C},
        {0x0E08, 0x0E08, 0x0E08},  // Backspace
        {0x3920, 0x3920, -1},      // space
        {0x0D2B, 0x0D2B, -1},      // '+'
        {0x092A, 0x092A, -1},      // '*'
        {0x0C5F, 0x0C5F, 0x0C5F},  // '_'
        {0x273A, 0x273A, 0x273A},  // ':'
        {0x342E, 0x342E, 0x342E},  // '.'
        {0x0B30, 0x0B30, 0x0B30},  // '0'
        {0x0E7F, 0x0E7F, 0x0E7F},  // character 127
        {0x28E4, -1, -1},          // a character from 128 up
        {0x1C0D, -1, -1},          // Enter goes to the dialog
        {0x011B, -1, -1},          // Esc
        {0x0F09, -1, -1},          // Tab
        {0x4B00, 0x4B00, 0x4B00},  // no character: the edit box's own key
        {0x5300, 0x5300, 0x5300},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(gui::path_key_filter(c.key, true), c.long_names) << std::hex << c.key;
        EXPECT_EQ(gui::path_key_filter(c.key, false), c.short_names) << std::hex << c.key;
    }
}

// The extension must equal a whole entry, so neither "tx" nor "txtx" lists a.txt. Empty entries
// between separators match nothing.
TEST(ExtensionLists, MatchWithoutRegardToCaseBetweenTheirSeparators) {
    const struct {
        const char* name;
        const char* list;
        bool listed;
    } cases[] = {
        {"a.txt", "txt", true},       {"a.TXT", "txt", true},      {"a.txt", "TxT", true},
        {"a.txt", "tx", false},       {"a.txt", "txtx", false},    {"a.doc", "txt;doc", true},
        {"a.doc", "txt, doc", true},  {"a.doc", "txt doc", true},  {"a.pcx", "txt,,;doc", false},
        {"readme", "txt", false},     {"a.b.txt", "txt", true},    {"a.txt", "", false},
    };
    for (const auto& c : cases) EXPECT_EQ(gui::extension_listed(c.name, c.list), c.listed) << c.name << " " << c.list;
    EXPECT_TRUE(gui::single_extension("txt"));
    // The cast gives the list one element type; a bare nullptr beside the strings would not
    // compile.
    for (const char* list : {"txt;doc", "txt doc", "txt,doc", "", static_cast<const char*>(nullptr)})
        EXPECT_FALSE(gui::single_extension(list)) << (list ? list : "null");
}

TEST(FileNames, DirectoriesFirstThenFilesEachWithoutRegardToCase) {
    Drive c;
    c.dir_("Games");
    for (const char* d : {"Games/zeta", "Games/Alpha", "Games/beta"}) c.dir_(d);
    for (const char* f : {"Games/b.txt", "Games/A.TXT", "Games/c.Txt", "Games/d.exe", "Games/.hidden"}) c.file(f);
    ListHolder h;
    // What follows the last backslash is dropped, so ANY.NAM need not exist, and GAMES finds the
    // host's Games.
    ASSERT_EQ(gui::file_names_read(h.list, "C:\\GAMES\\ANY.NAM", nullptr), 0);
    EXPECT_EQ(names_of(h.list), (std::vector<std::string>{"..\\", "Alpha\\", "beta\\", "zeta\\", "A.TXT", "b.txt",
                                                          "c.Txt", "d.exe"}))
        << "hidden files are left out";
    EXPECT_STREQ(h.list->directory, "C:\\GAMES\\");

    // Reading again replaces the old contents. The filter drops d.exe but leaves the directories
    // and "..\" in place.
    ASSERT_EQ(gui::file_names_read(h.list, "c:/games/", "txt"), 0);
    EXPECT_EQ(names_of(h.list),
              (std::vector<std::string>{"..\\", "Alpha\\", "beta\\", "zeta\\", "A.TXT", "b.txt", "c.Txt"}));
    ASSERT_EQ(gui::file_names_read(h.list, "C:\\", nullptr), 0);
    EXPECT_EQ(names_of(h.list), std::vector<std::string>{"Games\\"}) << "a root has no ..";
}

TEST(FileNames, ShortNamesAreUpperCase) {
    Drive c(false);
    c.dir_("Sub");
    c.file("mixed.Txt");
    ListHolder h;
    ASSERT_EQ(gui::file_names_read(h.list, "C:\\", nullptr), 0);
    EXPECT_EQ(names_of(h.list), (std::vector<std::string>{"SUB\\", "MIXED.TXT"}));
}

TEST(FileNames, ADirectoryThatCannotBeReadFailsWithItsReason) {
    Drive c;
    c.file("kept.txt");
    // dir is the parent of root, so the link points above C:'s own directory. It still appears in
    // the root's listing, as a directory, and fails only when it is read itself.
    ASSERT_EQ(::symlink(c.dir.path().c_str(), (c.root + "/out").c_str()), 0);
    ListHolder h;
    ASSERT_EQ(gui::file_names_read(h.list, "C:\\", nullptr), 0);
    EXPECT_EQ(names_of(h.list), (std::vector<std::string>{"out\\", "kept.txt"}));
    // Cleared so that an EACCES left by an earlier call can't pass for this one's.
    errno = 0;
    EXPECT_EQ(gui::file_names_read(h.list, "C:\\OUT\\", nullptr), -1) << "the link leads out of the drive";
    EXPECT_EQ(errno, EACCES);
    EXPECT_EQ(gui::file_names_read(h.list, "C:\\NOPE\\", nullptr), -1);
    EXPECT_EQ(errno, ENOENT);
    // A failed read empties the list: the two names read from the root are gone.
    EXPECT_EQ(h.list->count, 0);
    EXPECT_EQ(gui::file_names_read(h.list, "Q:\\", nullptr), -1) << "no such drive";
}

TEST(FileNames, ALargeDirectoryIsListedWhole) {
    Drive c;
    c.dir_("big");
    for (int i = 9999; i >= 0; --i) c.file("big/F" + std::to_string(i) + ".dat");
    c.dir_("big/sub");
    ListHolder h;
    ASSERT_EQ(gui::file_names_read(h.list, "C:\\BIG\\", nullptr), 0);
    // 10000 files, ".." and "sub". ASSERT, because the checks below index names up to 10001. The
    // order goes by characters, not by number: F10 comes right after F1.
    ASSERT_EQ(h.list->count, 10002);
    EXPECT_STREQ(h.list->names[0], "..\\");
    EXPECT_STREQ(h.list->names[1], "sub\\");
    EXPECT_STREQ(h.list->names[2], "F0.dat");
    EXPECT_STREQ(h.list->names[3], "F1.dat");
    EXPECT_STREQ(h.list->names[4], "F10.dat");
    EXPECT_STREQ(h.list->names[10001], "F9999.dat");
}

TEST(Drives, EveryDriveThatCanBeMadeCurrentAndTheCurrentOneKept) {
    TempDir other;
    Drive c(true, other.path());
    char letters[27];
    ASSERT_EQ(platform_dos_change_directory("D:"), 0);
    const int count = gui::drives_available(letters);
    const std::string found(letters);
    EXPECT_EQ(count, int(found.size()));
    EXPECT_EQ(found.substr(0, 2), "CD");
    EXPECT_EQ(found.find_first_of("AB"), std::string::npos) << "no floppy configured";
    // D: was made current above and must still be so after the search; the canonical form of "."
    // begins with the current drive's letter.
    char here[260];
    ASSERT_EQ(platform_dos_canonical(".", here, sizeof here), 0);
    EXPECT_EQ(here[0], 'D');
}

TEST(DriverRows, AutodetectThenTheFixedOrderThenOthersByName) {
    test::FreshMachine m;
    gui::DriverRow rows[16];
    int n = gui::driver_rows(rows, 16);
    std::vector<uint32_t> tags;
    for (int i = 0; i < n; ++i) tags.push_back(rows[i].tag);
    EXPECT_EQ(tags, (std::vector<uint32_t>{0, GFX_VGA, GFX_MODEX, GFX_VESA1, GFX_VESA2B, GFX_VESA2L, GFX_VESA3,
                                           GFX_VBEAF, GFX_XTENDED}));
    EXPECT_STREQ(rows[0].name, "Autodetect");
    EXPECT_STREQ(rows[1].name, gfx_driver_vga.title);

    // Drivers outside the fixed order come last, by name.
    GfxDriver zed = gfx_driver_vga, able = gfx_driver_vga;
    zed.title = "zed card";
    able.title = "Able card";
    const GfxDriverEntry saved[3] = {gfx_driver_table[6], gfx_driver_table[7], gfx_driver_table[8]};
    // zed goes in ahead of able, so the rows can't pass by simply following the table. Two entries
    // replace two, which keeps the total at 9: Autodetect, six drivers of the fixed order, then
    // these at rows 7 and 8.
    gfx_driver_table[6] = {make_tag("ZZZZ"), &zed, 0};
    gfx_driver_table[7] = {make_tag("AAAA"), &able, 0};
    n = gui::driver_rows(rows, 16);
    ASSERT_EQ(n, 9);
    EXPECT_STREQ(rows[7].name, "Able card");
    EXPECT_STREQ(rows[8].name, "zed card");
    EXPECT_EQ(gui::driver_rows(rows, 3), 3) << "no more rows than room";
    for (int i = 0; i < 3; ++i) gfx_driver_table[6 + i] = saved[i];
}
