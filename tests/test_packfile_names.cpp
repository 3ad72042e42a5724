// File-name utilities and the file services on ordinary files.
#include <cerrno>
#include <cstring>
#include <ctime>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <gtest/gtest.h>

#include "support/fresh_machine.h"
#include "support/temp_dir.h"
#include "vintrel/filename.h"
#include "vintrel/platform.h"

using namespace vintrel;
using vintrel::test::FreshMachine;
using vintrel::test::TempDir;
using vintrel::test::write_file;

TEST(Filename, ReplaceAndAppend) {
    // The directory part ends at a slash, backslash, colon or '#', and what stood there is kept.
    // Appending adds a backslash unless the path is empty or already ends in a separator. In the
    // truncated case the buffer of 8 holds "abcdef", the backslash and the terminator, so nothing
    // of "ghijkl" fits.
    struct Case {
        const char* label;
        std::string (*run)(const char*, const char*);
        const char* a;
        const char* b;
        const char* expected;
    } cases[] = {
        {"name", [](const char* p, const char* n) { char d[256]; filename_replace_name(d, p, n, 256); return std::string(d); },
         "c:\\dir/old.txt", "new.cfg", "c:\\dir/new.cfg"},
        {"name after drive", [](const char* p, const char* n) { char d[256]; filename_replace_name(d, p, n, 256); return std::string(d); },
         "c:old", "new", "c:new"},
        {"name in datafile", [](const char* p, const char* n) { char d[256]; filename_replace_name(d, p, n, 256); return std::string(d); },
         "data.dat#obj", "other", "data.dat#other"},
        {"name without directory", [](const char* p, const char* n) { char d[256]; filename_replace_name(d, p, n, 256); return std::string(d); },
         "prog", "vintrel.cfg", "vintrel.cfg"},
        {"extension", [](const char* p, const char* e) { char d[256]; filename_replace_extension(d, p, e, 256); return std::string(d); },
         "dir.x/name", "bmp", "dir.x/name.bmp"},
        {"extension replaced", [](const char* p, const char* e) { char d[256]; filename_replace_extension(d, p, e, 256); return std::string(d); },
         "a/pic.pcx", "bmp", "a/pic.bmp"},
        {"append", [](const char* p, const char* n) { char d[256]; filename_append(d, p, n, 256); return std::string(d); },
         "c:\\games", "x.cfg", "c:\\games\\x.cfg"},
        {"append after separator", [](const char* p, const char* n) { char d[256]; filename_append(d, p, n, 256); return std::string(d); },
         "/usr/", "x", "/usr/x"},
        {"append to datafile", [](const char* p, const char* n) { char d[256]; filename_append(d, p, n, 256); return std::string(d); },
         "a.dat#", "x", "a.dat#x"},
        {"append to empty", [](const char* p, const char* n) { char d[256]; filename_append(d, p, n, 256); return std::string(d); },
         "", "x", "x"},
        {"truncated", [](const char* p, const char* n) { char d[8]; filename_append(d, p, n, 8); return std::string(d); },
         "abcdef", "ghijkl", "abcdef\\"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.run(c.a, c.b), c.expected) << c.label;
}

TEST(Filename, Parts) {
    EXPECT_STREQ(filename_name_part("c:\\dir/file.txt"), "file.txt");
    EXPECT_STREQ(filename_name_part("c:file"), "file");
    // Unlike filename_replace_name, this does not split at '#': the datafile and its object count
    // as one name.
    EXPECT_STREQ(filename_name_part("data.dat#obj"), "data.dat#obj");
    EXPECT_STREQ(filename_name_part("dir/"), "");
    // A dot before the last separator belongs to a directory. With no extension, or nothing after
    // the dot, the result is an empty string and not null.
    EXPECT_STREQ(filename_extension_part("a.b/c"), "");
    EXPECT_STREQ(filename_extension_part("a/b.tar.gz"), "gz");
    // The '#' ends the search as well, so the "dat" before it is not taken for the object's
    // extension.
    EXPECT_STREQ(filename_extension_part("x.dat#obj_cfg"), "");
    EXPECT_STREQ(filename_extension_part("name."), "");
    struct Case {
        const char* in;
        const char* out;
    } separators[] = {{"c:", "c:"}, {"", ""}, {"dir", "dir\\"}, {"dir/", "dir/"}, {"a.dat#", "a.dat#"}};
    for (const auto& c : separators) {
        char name[16];
        std::strcpy(name, c.in);
        // Works in place and may add one character, so the buffer needs a spare byte. A bare drive
        // stays as it is, since "c:\\" would mean the root and not the drive's current directory.
        filename_add_separator(name);
        EXPECT_STREQ(name, c.out) << c.in;
    }
    char slashes[] = "a/b\\c/d";
    filename_fix_slashes(slashes);
    EXPECT_STREQ(slashes, "a\\b\\c\\d");
}

TEST(Filename, MakeAbsolute) {
    // Against the current drive and its current directory (C:\\A here).
    TempDir dir;
    pc::MachineConfig config = FreshMachine::manual_config();
    // Drives count from A: at 0, so index 2 is C:. It has to be set before the machine is built
    // from the configuration.
    config.drives[2] = dir.path();
    FreshMachine m(config);
    ASSERT_EQ(mkdir(dir.file("a").c_str(), 0700), 0);
    ASSERT_EQ(platform_dos_change_directory("\\A"), 0);
    // In the first case "." is dropped and ".." takes away "c", leaving b\\d below the current
    // directory. A separator at the end is kept, doubled ones become one, and ".." at the root
    // stays at the root.
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"b/./c/../d", "C:\\A\\b\\d"},
        {"x\\\\y/", "C:\\A\\x\\y\\"},
        {"", "C:\\A"},
        {"c:", "C:\\A"},
        {"/x//y/../z", "C:\\x\\z"},
        {"/../..", "C:\\"},
    };
    // A nonzero marker, so that a call which resets errno to 0 is noticed just like one that sets
    // an error.
    errno = EDOM;
    for (const auto& c : cases) {
        char out[512];
        filename_make_absolute(out, c.in, sizeof out);
        EXPECT_STREQ(out, c.out) << c.in;
    }
    EXPECT_EQ(errno, EDOM);
}

TEST(FileServices, CheckSizeTimeRemove) {
    TempDir dir;
    std::string file = dir.file("Data.Txt");
    write_file(file, std::string("12345"));
    std::string readonly = dir.file("ro.txt");
    write_file(readonly, std::string("r"));
    chmod(readonly.c_str(), 0444);
    mkdir(dir.file("sub").c_str(), 0755);
    write_file(dir.file(".hidden"), std::string("h"));

    int attributes = 0;
    // Found is -1 and not found is 0. The mask 0x21 is archive plus read-only.
    EXPECT_EQ(file_check(file.c_str(), 0x21, &attributes), -1);
    EXPECT_EQ(attributes, FILE_ATTR_ARCHIVE);
    // Even a mask of 0 finds a read-only file: those two attributes are reported but never keep a
    // file out.
    EXPECT_EQ(file_check(readonly.c_str(), 0, &attributes), -1);
    EXPECT_EQ(attributes, FILE_ATTR_ARCHIVE | FILE_ATTR_READONLY);
    // Directories and hidden files only match when the mask asks for them.
    EXPECT_EQ(file_check(dir.file("sub").c_str(), 0x21, &attributes), 0);
    EXPECT_EQ(file_check(dir.file("sub").c_str(), 0x10, &attributes), -1);
    EXPECT_EQ(attributes, FILE_ATTR_DIRECTORY);
    EXPECT_EQ(file_check(dir.file(".hidden").c_str(), 0x21, nullptr), 0);
    // 0x23 is 0x21 with the hidden bit 0x02 added; a leading dot is what makes the file hidden.
    EXPECT_EQ(file_check(dir.file(".hidden").c_str(), 0x23, nullptr), -1);
    EXPECT_EQ(file_check((dir.path() + "\\Data.Txt").c_str(), 0x21, nullptr), -1);
    EXPECT_EQ(file_check(dir.file("*.txt").c_str(), 0x21, nullptr), -1);
    EXPECT_EQ(file_is_present(dir.file("nothing").c_str()), 0);

    EXPECT_EQ(file_get_size(file.c_str()), 5);
    // A missing file gives 0, the same as an empty one, so the size cannot serve as a test for
    // presence.
    EXPECT_EQ(file_get_size(dir.file("nothing").c_str()), 0);

    struct tm when = {};
    when.tm_year = 2020 - 1900;
    when.tm_mon = 4;
    when.tm_mday = 17;
    when.tm_hour = 13;
    when.tm_min = 45;
    when.tm_sec = 30;
    // Lets mktime work out whether daylight saving applies, so the local time stays 13:45:30 in
    // any time zone.
    when.tm_isdst = -1;
    struct utimbuf times = {mktime(&when), mktime(&when)};
    ASSERT_EQ(utime(file.c_str(), &times), 0);
    // DOS packs the date as years since 1980, month and day, and the time as hours, minutes and
    // two-second units: 2020 gives 40 and 30 seconds give 15. The whole value is 0x50B16DAF.
    const uint32_t date = (40u << 9) | (5u << 5) | 17u;
    const uint32_t time = (13u << 11) | (45u << 5) | 15u;
    EXPECT_EQ(uint32_t(file_get_time(file.c_str())), (date << 16) | time);
    EXPECT_EQ(file_get_time(dir.file("nothing").c_str()), 0);

    EXPECT_EQ(file_remove(file.c_str()), 0);
    EXPECT_EQ(file_is_present(file.c_str()), 0);
    // The error code is the return value itself, not just left in errno.
    EXPECT_EQ(file_remove(file.c_str()), ENOENT);
}

namespace {

// What the callback gathers. A set makes the order of the directory irrelevant. A stop_after of -1
// sets no limit, because counting down from there never meets 0.
struct Scan {
    std::set<std::string> names;
    int stop_after = -1;
};

void collect(const char* full, int attributes, void* param) {
    auto* scan = static_cast<Scan*>(param);
    // Setting errno is how a callback ends the scan. The test comes before the countdown, so a
    // limit of 2 accepts two names and refuses the third.
    if (scan->stop_after == 0) {
        errno = ENOMEM;
        return;
    }
    --scan->stop_after;
    scan->names.insert(std::string(full) + ((attributes & FILE_ATTR_DIRECTORY) ? "/" : ""));
}

}  // namespace

TEST(FileServices, ScanMatchesPatternAndAttributes) {
    TempDir dir;
    write_file(dir.file("a.txt"), std::string("a"));
    write_file(dir.file("B.TXT"), std::string("b"));
    write_file(dir.file("c.dat"), std::string("c"));
    write_file(dir.file("noext"), std::string("n"));
    write_file(dir.file(".hidden"), std::string("h"));
    mkdir(dir.file("sub").c_str(), 0755);
    const std::string d = dir.path() + "\\";

    Scan all;
    // Adding 0x10 to the mask lets in directories, "." and ".." among them; .hidden stays out for
    // lack of 0x02. As in DOS, "*.*" also matches a name without a dot.
    EXPECT_EQ(file_scan((d + "*.*").c_str(), 0x31, collect, &all), 7);
    EXPECT_EQ(all.names, (std::set<std::string>{d + "./", d + "../", d + "sub/", d + "a.txt", d + "B.TXT",
                                                d + "c.dat", d + "noext"}));
    Scan text;
    // Matching ignores case, so B.TXT is found and reported in its own spelling.
    EXPECT_EQ(file_scan((d + "*.txt").c_str(), 0x21, collect, &text), 2);
    EXPECT_EQ(text.names, (std::set<std::string>{d + "a.txt", d + "B.TXT"}));

    Scan stopped;
    stopped.stop_after = 2;
    errno = 0;
    // Four files match, so the third call does happen. The refused name is not counted, and the
    // errno the callback used as its stop signal does not reach the caller.
    EXPECT_EQ(file_scan((d + "*.*").c_str(), 0x21, collect, &stopped), 2);
    EXPECT_EQ(stopped.names.size(), 2u);
    EXPECT_EQ(errno, 0);
}
