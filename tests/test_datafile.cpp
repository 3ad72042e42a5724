// Datafile objects: datafile#object names, nested objects, the datafile
// appended to the program, the file services on '#' names, damaged
// datafiles.
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/runtime.h"
#include "support/temp_dir.h"
#include "vintrel/datafile.h"
#include "vintrel/filename.h"

using namespace vintrel;
using vintrel::test::read_file;
using vintrel::test::TempDir;
using vintrel::test::write_file;

namespace {

using Bytes = std::vector<unsigned char>;

// Names the object written next, so it must come directly before that object. The length leaves
// out the terminating null. A failed ASSERT returns from this helper only, not from the calling
// test.
void put_name(PackFile* f, const char* name) {
    ASSERT_EQ(datafile_write_property(f, DATAFILE_NAME, name, int(std::strlen(name))), 0);
}

void put_object(PackFile* f, const char* name, const std::string& data, int pack) {
    put_name(f, name);
    ASSERT_EQ(datafile_write_object(f, DATAFILE_TYPE_DATA, data.data(), int(data.size()), pack), 0);
}

// OBJ, an unnamed object, dir (a nested datafile holding inner and deeper/x),
// a second OBJ, and last.
void write_sample(const std::string& path, const char* mode) {
    // `mode` passes straight to the open, so the same tree can be written in different file
    // formats.
    PackFile* f = packfile_open(path.c_str(), mode);
    ASSERT_NE(f, nullptr);
    // Five counts the top level only: OBJ, the unnamed one, dir, obj and last. Nested datafiles
    // carry their own counts, 2 in dir and 1 in deeper.
    datafile_write_header(f, 5);
    put_object(f, "OBJ", "object data", 0);
    datafile_write_property(f, 0x44415445, "19970101", 8);  // "DATE"
    datafile_write_object(f, DATAFILE_TYPE_DATA, "nameless", 8, 1);
    put_name(f, "dir");
    // From here until its chunk is closed, everything written to `dir` becomes the contents of
    // that object.
    PackFile* dir = datafile_begin_object(f, DATAFILE_TYPE_FILE, 1);
    ASSERT_NE(dir, nullptr);
    datafile_write_count(dir, 2);
    put_object(dir, "inner", std::string(5000, 'i'), 1);
    put_name(dir, "deeper");
    PackFile* deeper = datafile_begin_object(dir, DATAFILE_TYPE_FILE, 0);
    datafile_write_count(deeper, 1);
    put_object(deeper, "x", "deepest", 0);
    // Chunks close innermost first, and each close hands back the parent file, which is then
    // written to again.
    ASSERT_EQ(packfile_close_chunk(deeper), dir);
    ASSERT_EQ(packfile_close_chunk(dir), f);
    // Differs from the first OBJ in case only, so a lookup that ignores case has two candidates.
    put_object(f, "obj", "second of the name", 0);
    put_object(f, "last", "the end", 1);
    packfile_close(f);
}

std::string read_object(const std::string& name, int* error = nullptr) {
    errno = 0;
    PackFile* f = packfile_open(name.c_str(), "r");
    if (error) *error = errno;
    if (!f) return "<none>";
    std::string out;
    int c;
    while ((c = packfile_getc(f)) >= 0) out += char(c);
    packfile_close(f);
    return out;
}

// Most significant byte first: 300 becomes 00 00 01 2C.
Bytes be32(uint32_t v) { return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}; }

void append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }

}  // namespace

TEST(Datafile, ObjectsAreFoundByName) {
    TempDir dir;
    std::string path = dir.file("data.dat");
    for (const char* mode : {"wp", "w!"}) {
        write_sample(path, mode);
        // A null `expected` stands for the 5000 'i' bytes of inner, which are too long to spell
        // out in the table.
        struct Case {
            const char* object;
            const char* expected;
        } cases[] = {
            {"#Obj", "object data"},  // names ignore case; the first one wins
            {"#last", "the end"},
            {"#dir/inner", nullptr},
            {"#DIR\\deeper/x", "deepest"},
            {"#dir#deeper#x", "deepest"},
        };
        for (const auto& c : cases) {
            std::string got = read_object(path + c.object);
            if (c.expected)
                EXPECT_EQ(got, c.expected) << mode << c.object;
            else
                EXPECT_EQ(got, std::string(5000, 'i')) << mode << c.object;
        }
        // The object was written packed, yet the size reported is that of its unpacked content.
        EXPECT_EQ(file_get_size((path + "#dir/inner").c_str()), 5000);
        int error = 0;
        EXPECT_EQ(read_object(path + "#missing", &error), "<none>");
        EXPECT_EQ(error, ENOENT);
        EXPECT_EQ(read_object(path + "#dir/missing", &error), "<none>");
        EXPECT_EQ(error, ENOENT);
    }
}

TEST(Datafile, PasswordedDatafile) {
    TempDir dir;
    std::string path = dir.file("secret.dat");
    // The password is global state used by both writing and reading, so it is set before the
    // sample is written and cleared at the end to leave other tests unaffected.
    packfile_set_password("open sesame");
    write_sample(path, "wp");
    EXPECT_EQ(read_object(path + "#dir/deeper/x"), "deepest");
    packfile_set_password("wrong");
    int error = 0;
    EXPECT_EQ(read_object(path + "#dir/deeper/x", &error), "<none>");
    // A wrong password has its own error, distinct from the ENOENT of a missing object and the
    // ENOTDIR of a file that is no datafile.
    EXPECT_EQ(error, EDOM);
    packfile_set_password(nullptr);
}

TEST(Datafile, NotADatafile) {
    TempDir dir;
    std::string path = dir.file("plain.dat");
    PackFile* f = packfile_open(path.c_str(), "wp");
    // The container opens normally; only the content lacks the datafile mark, which gives ENOTDIR.
    // An absent container gives ENOENT instead.
    packfile_write("NOT. a datafile", 15, f);
    packfile_close(f);
    int error = 0;
    EXPECT_EQ(read_object(path + "#x", &error), "<none>");
    EXPECT_EQ(error, ENOTDIR);
    EXPECT_EQ(read_object(dir.file("absent.dat") + "#x", &error), "<none>");
    EXPECT_EQ(error, ENOENT);
}

TEST(Datafile, FileServicesOnObjects) {
    TempDir dir;
    std::string path = dir.file("data.dat");
    write_sample(path, "wp");
    std::string object = path + "#last";
    int attributes = 0;
    EXPECT_EQ(file_check(object.c_str(), 0x21, &attributes), -1);
    EXPECT_EQ(attributes, 0x21);
    // The object has both bits of 0x21. A mask of 0x20 leaves out bit 0x01, so the object no
    // longer matches.
    EXPECT_EQ(file_check(object.c_str(), 0x20, &attributes), 0);
    EXPECT_EQ(file_check((path + "#nothing").c_str(), 0x21, &attributes), 0);
    EXPECT_EQ(file_is_present(object.c_str()), -1);
    EXPECT_EQ(file_get_size(object.c_str()), 7);
    errno = 0;
    EXPECT_EQ(file_get_time(object.c_str()), 0);
    EXPECT_EQ(errno, ENOSYS);
    // The error code is the return value here, while the neighbouring calls report theirs through
    // errno.
    EXPECT_EQ(file_remove(object.c_str()), EROFS);
    errno = 0;
    EXPECT_EQ(file_scan((path + "#*.*").c_str(), 0x21, [](const char*, int, void*) {}, nullptr), 0);
    EXPECT_EQ(errno, ENOTDIR);
    errno = 0;
    EXPECT_EQ(packfile_open(object.c_str(), "w"), nullptr);
    EXPECT_EQ(errno, EROFS);
}

TEST(Datafile, AppendedToTheProgram) {
    TempDir dir;
    std::string data = dir.file("data.dat");
    write_sample(data, "wp");
    std::string program = dir.file("program");
    const std::string code = "pretend this is machine code";
    write_file(program, code);
    // A name starting with '#' has no file part and is looked up in this program. The path is
    // global, so it is reset at the end.
    pc::set_executable_path(program.c_str());

    int error = 0;
    EXPECT_EQ(read_object("#last", &error), "<none>");
    // The program file exists but holds no datafile yet, hence ENOTDIR and not ENOENT.
    EXPECT_EQ(error, ENOTDIR);

    ASSERT_EQ(datafile_append_to_program(program.c_str(), data.c_str()), 0);
    Bytes stored = read_file(program);
    ASSERT_GT(stored.size(), code.size() + 16);
    // Appending must leave the original program bytes untouched at the front.
    EXPECT_EQ(std::string(stored.begin(), stored.begin() + long(code.size())), code);
    // The mark sits in the first four of the last eight bytes, where a reader can find it from the
    // end of the file without knowing the length of the program.
    EXPECT_EQ(std::string(stored.end() - 8, stored.end() - 4), "vpk+");
    EXPECT_EQ(read_object("#last"), "the end");
    EXPECT_EQ(read_object("#dir/deeper/x"), "deepest");
    // A bare '#' opens the appended datafile as a whole, so the read begins at its own magic.
    std::string whole = read_object("#");
    EXPECT_EQ(whole.substr(0, 4), "VNT.");
    pc::set_executable_path(nullptr);
}

// Builds datafiles byte by byte, since the writing functions would not produce such sizes. Each
// case must end in a definite error or still reach the good object.
TEST(Datafile, AbsurdSizesFailCleanly) {
    TempDir dir;
    std::string path = dir.file("bad.dat");
    const uint32_t prop = DATAFILE_PROPERTY, name = DATAFILE_NAME, type = DATAFILE_TYPE_DATA;
    auto header = [] {
        Bytes b = be32(0x76706B2E);  // headed plain
        append(b, be32(DATAFILE_MAGIC));
        append(b, be32(2));
        return b;
    };
    // A complete object named "ok": a name property of 2 bytes, then the type, two sizes of 3 and
    // the data "yes".
    auto good_object = [&](Bytes& b) {
        append(b, be32(prop));
        append(b, be32(name));
        append(b, be32(2));
        append(b, {'o', 'k'});
        append(b, be32(type));
        append(b, be32(3));
        append(b, be32(3));
        append(b, {'y', 'e', 's'});
    };
    struct Case {
        const char* label;
        Bytes bytes;
        std::string object;
        // Above 0, the open itself must fail with this errno. With -1 the open succeeds and "yes"
        // is read, but the file is then in error with EFAULT.
        int error;  // 0: the object reads as "yes"
    };
    std::vector<Case> cases;
    {
        // A NAME of 300 characters cannot match; the next object still can.
        Bytes b = header();
        append(b, be32(prop));
        append(b, be32(name));
        append(b, be32(300));
        append(b, Bytes(300, 'k'));
        append(b, be32(type));
        append(b, be32(1));
        append(b, be32(1));
        append(b, {'z'});
        good_object(b);
        cases.push_back({"long name", b, "#ok", 0});
        cases.push_back({"long name never matches", b, "#" + std::string(300, 'k'), ENOENT});
    }
    {
        Bytes b = header();
        append(b, be32(prop));
        append(b, be32(0x44415445));
        // Read as a signed 32-bit size this is -16, which is refused with EFAULT before the good
        // object is reached.
        append(b, be32(0xFFFFFFF0u));
        good_object(b);
        cases.push_back({"negative property size", b, "#ok", EFAULT});
    }
    {
        Bytes b = header();
        append(b, be32(prop));
        append(b, be32(0x44415445));
        // Positive but far beyond the end of the file: skipping it runs out of data, so the search
        // ends as not found.
        append(b, be32(0x7FFFFFF0u));
        good_object(b);
        cases.push_back({"huge property size", b, "#ok", ENOENT});
    }
    {
        Bytes b = header();
        append(b, be32(type));
        append(b, be32(0x7FFFFFFFu));
        append(b, be32(0x7FFFFFFFu));
        good_object(b);
        cases.push_back({"huge chunk", b, "#ok", ENOENT});
        Bytes c = header();
        append(c, be32(type));
        // The lowest signed 32-bit value, so it is refused like the negative property size, while
        // the huge positive chunk above merely ends the search.
        append(c, be32(0x80000000u));
        append(c, be32(0));
        good_object(c);
        cases.push_back({"negative chunk", c, "#ok", EFAULT});
    }
    {
        // The object's chunk claims more than there is.
        Bytes b = header();
        append(b, be32(prop));
        append(b, be32(name));
        append(b, be32(2));
        append(b, {'o', 'k'});
        append(b, be32(type));
        append(b, be32(100));
        append(b, be32(0x80000000u));
        // Only four bytes follow where 100 are claimed. The 0xFF yields no output of its own, so
        // "yes" comes out before the input ends.
        append(b, {0xFF, 'y', 'e', 's'});
        cases.push_back({"truncated packed object", b, "#ok", -1});
        Bytes cut = header();
        append(cut, be32(prop));
        append(cut, be32(name));
        // The file stops where the size of the property should follow.
        cases.push_back({"cut inside a property", cut, "#ok", ENOENT});
    }
    for (const auto& c : cases) {
        write_file(path, c.bytes);
        errno = 0;
        PackFile* f = packfile_open((path + c.object).c_str(), "r");
        if (c.error > 0) {
            EXPECT_EQ(f, nullptr) << c.label;
            EXPECT_EQ(errno, c.error) << c.label;
            if (f) packfile_close(f);
            continue;
        }
        ASSERT_NE(f, nullptr) << c.label;
        char buffer[16] = {};
        // Asks for more than the three bytes expected, so the truncated case runs into its missing
        // data. A negative count is treated as empty below.
        int n = packfile_read(buffer, 15, f);
        EXPECT_EQ(std::string(buffer, size_t(n > 0 ? n : 0)), "yes") << c.label;
        if (c.error < 0) {
            EXPECT_TRUE(packfile_has_error(f)) << c.label;
            EXPECT_EQ(errno, EFAULT) << c.label;
        }
        packfile_close(f);
    }
}
