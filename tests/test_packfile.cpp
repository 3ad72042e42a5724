// Packed file streams: round trips through every stream kind, the headers,
// passwords, chunks, and damaged input.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <csignal>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/machine.h"
#include "support/fresh_machine.h"
#include "support/temp_dir.h"
#include "vintrel/core.h"
#include "vintrel/packfile.h"

using namespace vintrel;
using vintrel::test::read_file;
using vintrel::test::TempDir;
using vintrel::test::write_file;

namespace {

using Bytes = std::vector<unsigned char>;

// The generator's sequence is fixed by the C++ standard, so a given seed yields the same bytes on
// each run and a failure can be repeated. The cast keeps the low eight bits of each 32-bit draw.
Bytes random_bytes(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    Bytes out(n);
    for (auto& b : out) b = static_cast<unsigned char>(rng());
    return out;
}

// The pattern is 45 characters; taking one off sizeof leaves out the terminating zero, so byte 45
// is 't' again and no zero byte gets into the data.
Bytes repetitive_bytes(size_t n) {
    static const char pattern[] = "the quick brown fox jumps over the lazy dog; ";
    Bytes out(n);
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<unsigned char>(pattern[i % (sizeof pattern - 1)]);
    return out;
}

// True when the open worked and the write took all the bytes. Empty data counts as success, since
// 0 equals 0. The size has to fit an int.
bool write_stream(const std::string& path, const char* mode, const Bytes& data) {
    PackFile* f = packfile_open(path.c_str(), mode);
    if (!f) return false;
    int written = packfile_write(data.data(), int(data.size()), f);
    packfile_close(f);
    return written == int(data.size());
}

// Reads a stream to its end, byte by byte through packfile_getc.
Bytes read_stream(const std::string& path, const char* mode, bool* opened = nullptr) {
    PackFile* f = packfile_open(path.c_str(), mode);
    // A failed open and an empty stream both return an empty vector; this flag is what tells them
    // apart, so it is set before the early return.
    if (opened) *opened = f != nullptr;
    Bytes out;
    if (!f) return out;
    // Held as an int so that a data byte of 0xFF (255) stays distinct from the -1 that ends the
    // loop.
    int c;
    while ((c = packfile_getc(f)) >= 0) out.push_back(static_cast<unsigned char>(c));
    packfile_close(f);
    return out;
}

// Widening to uint32_t before the shift keeps a top byte of 0x80 or more out of the sign bit of an
// int. Four bytes must exist from the given offset on; nothing here checks that.
uint32_t be32_at(const Bytes& bytes, size_t at) {
    return (uint32_t(bytes[at]) << 24) | (uint32_t(bytes[at + 1]) << 16) | (uint32_t(bytes[at + 2]) << 8) |
           uint32_t(bytes[at + 3]);
}

// The password is library-wide state that outlives a test. A destructor clears it even when a
// failed ASSERT returns early, so later tests that expect bare magic words still find them.
struct PasswordReset {
    ~PasswordReset() { packfile_set_password(nullptr); }
};

}  // namespace

TEST(PackfilePassword, HashMixesSignedCharactersByPosition) {
    PasswordReset reset;
    // Character i is shifted left by 8 * (i % 4) and XORed in. For "abcde" the first four give
    // 0x64636261 and 'e' wraps round to the lowest byte, giving 0x64636204. In the last case the
    // sign-extended 0xFF shifted by 8 is 0xFFFFFF00, which with 'a' makes 0xFFFFFF61; the two
    // extra 0x61 terms cancel out.
    struct Case {
        const char* password;
        uint32_t hash;
    } cases[] = {
        {"", 0},
        {"a", 0x61},
        {"ab", 0x6261},
        {"abcde", 0x64636261u ^ 0x65},
        // Characters above 127 are sign-extended before the shift.
        {"\xff", 0xFFFFFFFFu},
        {"a\xff", 0xFFFFFF61u ^ 0x61 ^ 0x61},
    };
    for (const auto& c : cases) {
        packfile_set_password(c.password);
        EXPECT_EQ(packfile_password_hash(), c.hash) << c.password;
    }
    // The stored copy stops at 255 characters, so the other 145 are dropped without an error.
    std::string long_password(400, 'z');
    packfile_set_password(long_password.c_str());
    EXPECT_EQ(std::strlen(packfile_password_buffer), 255u);
}

TEST(PackfileRoundTrip, EveryStreamKindGivesBackTheBytes) {
    TempDir dir;
    PasswordReset reset;
    struct Data {
        const char* label;
        Bytes bytes;
    } data[] = {
        {"empty", {}},
        {"tiny", {'x'}},
        {"repetitive", repetitive_bytes(70000)},
        {"random", random_bytes(20000, 7)},
        {"zeros", Bytes(9000, 0)},
    };
    // A "w!" file is read with "rp" as well: the reader learns from the magic word whether the
    // body is packed or merely headed. Plain "w" files carry no header and need "r".
    struct Mode {
        const char* write;
        const char* read;
    } modes[] = {{"w", "r"}, {"wp", "rp"}, {"w!", "rp"}};
    const char* passwords[] = {"", "k", "several words of secret"};
    for (const char* password : passwords) {
        packfile_set_password(password);
        for (const auto& d : data) {
            for (const auto& m : modes) {
                // The same name is used for all 45 combinations, so each write also has to replace
                // the previous, often longer, file completely.
                std::string path = dir.file("stream.bin");
                ASSERT_TRUE(write_stream(path, m.write, d.bytes));
                // Without this flag the "empty" data would pass even if the open failed.
                bool opened = false;
                Bytes back = read_stream(path, m.read, &opened);
                EXPECT_TRUE(opened) << d.label << " " << m.write << " '" << password << "'";
                EXPECT_EQ(back, d.bytes) << d.label << " " << m.write << " '" << password << "'";
            }
        }
    }
}

TEST(PackfileRoundTrip, CompressionShrinksRepetitiveData) {
    TempDir dir;
    Bytes data = repetitive_bytes(50000);
    std::string path = dir.file("packed.bin");
    ASSERT_TRUE(write_stream(path, "wp", data));
    // A match takes two bytes and covers at most 18, and eight items share one flag byte, so the
    // best ratio is 144 bytes in 17. A limit of a quarter (12500 of 50000) leaves plenty of room
    // for literals and shorter matches.
    EXPECT_LT(read_file(path).size(), data.size() / 4);
}

TEST(PackfileHeaders, MagicWordsCarryThePasswordHash) {
    TempDir dir;
    PasswordReset reset;
    for (const char* password : {"", "pw"}) {
        packfile_set_password(password);
        // For "pw" the hash is 0x7770, which turns the packed magic 0x76706B21 into 0x76701C51.
        // For the empty password it is 0 and the magic appears unchanged.
        uint32_t hash = packfile_password_hash();
        ASSERT_TRUE(write_stream(dir.file("p"), "wp", {1, 2, 3}));
        ASSERT_TRUE(write_stream(dir.file("h"), "w!", {1, 2, 3}));
        ASSERT_TRUE(write_stream(dir.file("n"), "w", {1, 2, 3}));
        EXPECT_EQ(be32_at(read_file(dir.file("p")), 0), 0x76706B21u ^ hash);
        Bytes headed = read_file(dir.file("h"));
        // In a headed file the password alters just the four magic bytes; the body 1, 2, 3 is
        // stored as it was given.
        EXPECT_EQ(headed, (Bytes{uint8_t((0x76706B2Eu ^ hash) >> 24), uint8_t((0x76706B2Eu ^ hash) >> 16),
                                 uint8_t((0x76706B2Eu ^ hash) >> 8), uint8_t(0x76706B2Eu ^ hash), 1, 2, 3}));
        // A plain stream has neither header nor any trace of the password.
        EXPECT_EQ(read_file(dir.file("n")), (Bytes{1, 2, 3}));
    }
}

TEST(PackfileHeaders, WrongPasswordOrNoMagicFailsWithEdom) {
    TempDir dir;
    PasswordReset reset;
    Bytes data = repetitive_bytes(1000);
    packfile_set_password("right");
    ASSERT_TRUE(write_stream(dir.file("p"), "wp", data));
    ASSERT_TRUE(write_stream(dir.file("h"), "w!", data));
    // The reader XORs the stored word with the hash of the current password. With another hash the
    // result is neither magic word, so a wrong password looks exactly like a file of another kind
    // and gives the same EDOM.
    packfile_set_password("wrong");
    for (const char* name : {"p", "h"}) {
        // Cleared first so that a value left by an earlier call cannot satisfy the check.
        errno = 0;
        EXPECT_EQ(packfile_open(dir.file(name).c_str(), "rp"), nullptr) << name;
        EXPECT_EQ(errno, EDOM) << name;
    }
    // Clearing the password makes the hash 0, which is what lets the literal text "vpk." below
    // equal the headed magic 0x76706B2E.
    packfile_set_password(nullptr);
    write_file(dir.file("plain"), std::string("just some text"));
    errno = 0;
    EXPECT_EQ(packfile_open(dir.file("plain").c_str(), "rp"), nullptr);
    EXPECT_EQ(errno, EDOM);
    // A plain file whose first four bytes happen to be the headed magic reads
    // as headed.
    write_file(dir.file("lucky"), std::string("vpk.rest"));
    bool opened = false;
    Bytes back = read_stream(dir.file("lucky"), "rp", &opened);
    EXPECT_TRUE(opened);
    EXPECT_EQ(std::string(back.begin(), back.end()), "rest");
}

TEST(PackfileEncoding, ZerosMatchTheZeroFilledRingFromTheFirstByte) {
    TempDir dir;
    ASSERT_TRUE(write_stream(dir.file("z"), "wp", Bytes(4096, 0)));
    Bytes stored = read_file(dir.file("z"));
    // Bytes 0 to 3 are the magic, 4 the first flag byte, 5 and 6 the first match. This assertion
    // guards the indexing below.
    ASSERT_GE(stored.size(), 7u);
    EXPECT_EQ(stored[4] & 1, 0) << "first item must be a match";
    // The low nibble of a match's second byte holds its length minus 3, so 15 stands for 18 bytes.
    EXPECT_EQ(stored[6] & 0x0F, 15) << "of the longest length";
    // At 18 bytes a match, 4096 zeros need 228 matches: 456 bytes, 29 flag bytes and 4 of magic
    // make 489, just under the limit of 512. A few literals or short matches would push it over.
    EXPECT_LT(stored.size(), 4096u / 8);
}

TEST(PackfileReading, EofIsSetWithTheLastByte) {
    TempDir dir;
    for (const char* mode : {"w", "wp"}) {
        ASSERT_TRUE(write_stream(dir.file("e"), mode, {'a', 'b'}));
        // The second character of "w" is the terminating zero, which selects "r"; that of "wp" is
        // 'p', which selects "rp".
        PackFile* f = packfile_open(dir.file("e").c_str(), mode[1] ? "rp" : "r");
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(packfile_getc(f), 'a');
        EXPECT_FALSE(packfile_at_eof(f)) << mode;
        EXPECT_EQ(packfile_getc(f), 'b');
        // End of file is reported once the last byte has been handed out, not after a read has
        // failed. Loops that test packfile_at_eof before reading depend on this, in packed streams
        // too.
        EXPECT_TRUE(packfile_at_eof(f)) << mode;
        EXPECT_EQ(packfile_getc(f), -1);
        // Reading on past the end keeps giving -1 and does not disturb the end-of-file state.
        EXPECT_EQ(packfile_getc(f), -1);
        EXPECT_TRUE(packfile_at_eof(f));
        packfile_close(f);
    }
}

TEST(PackfileReading, ReadLineDropsCarriageReturns) {
    TempDir dir;
    write_file(dir.file("lines"), Bytes{'a', 'b', '\r', '\n', 'c', 'd'});
    PackFile* f = packfile_open(dir.file("lines").c_str(), "r");
    ASSERT_NE(f, nullptr);
    errno = 0;
    char line[16];
    ASSERT_NE(packfile_read_line(line, sizeof line, f), nullptr);
    EXPECT_STREQ(line, "ab");
    // The last line needs no newline: the end of the file closes it, and null comes with the next
    // call, when there is nothing left.
    ASSERT_NE(packfile_read_line(line, sizeof line, f), nullptr);
    EXPECT_STREQ(line, "cd");
    EXPECT_EQ(packfile_read_line(line, sizeof line, f), nullptr);
    // The buffer is terminated even when null is returned, so the old "cd" does not linger in it.
    EXPECT_STREQ(line, "");
    packfile_close(f);

    // A line longer than the buffer comes in pieces of max - 1 bytes.
    write_file(dir.file("long"), std::string("abcdefg\n"));
    f = packfile_open(dir.file("long").c_str(), "r");
    ASSERT_NE(f, nullptr);
    char small[4];
    ASSERT_NE(packfile_read_line(small, sizeof small, f), nullptr);
    EXPECT_STREQ(small, "abc");
    // The second call goes on where the first stopped. The 'g' and the newline are still unread
    // when the stream is closed.
    ASSERT_NE(packfile_read_line(small, sizeof small, f), nullptr);
    EXPECT_STREQ(small, "def");
    packfile_close(f);
}

TEST(PackfileReading, NumbersAndSkips) {
    TempDir dir;
    std::string path = dir.file("numbers");
    PackFile* f = packfile_open(path.c_str(), "wp");
    ASSERT_NE(f, nullptr);
    // Values have to be read back in the order written, since the stream records neither type nor
    // width. The le16 call stores 0x34, 0x12 and the be16 call 0x12, 0x34.
    packfile_write_le16(0x1234, f);
    packfile_write_be16(0x1234, f);
    packfile_write_le32(int(0x89ABCDEFu), f);
    packfile_write_be32(int(0x89ABCDEFu), f);
    Bytes filler = random_bytes(10000, 3);
    packfile_write(filler.data(), int(filler.size()), f);
    EXPECT_EQ(packfile_write_text("x\ny", f), 0);
    packfile_close(f);

    f = packfile_open(path.c_str(), "rp");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(packfile_read_le16(f), 0x1234);
    EXPECT_EQ(packfile_read_be16(f), 0x1234);
    // The readers return int, so 0x89ABCDEF comes back negative; the cast compares the bit
    // pattern.
    EXPECT_EQ(uint32_t(packfile_read_le32(f)), 0x89ABCDEFu);
    EXPECT_EQ(uint32_t(packfile_read_be32(f)), 0x89ABCDEFu);
    // The skip and the read together use up the 10000 filler bytes exactly, so a skip that is off
    // by one shows in the comparison and again in the text after it.
    EXPECT_EQ(packfile_skip(f, 9000), 0);
    Bytes rest(1000);
    EXPECT_EQ(packfile_read(rest.data(), 1000, f), 1000);
    EXPECT_TRUE(std::equal(rest.begin(), rest.end(), filler.begin() + 9000));
    char text[8];
    // packfile_write_text stores a newline as carriage return and line feed, so three characters
    // become four. Asking for 8 gives the 4 that are left.
    EXPECT_EQ(packfile_read(text, 8, f), 4);
    EXPECT_EQ(std::string(text, 4), "x\r\ny");
    packfile_close(f);

    // Plain streams skip by moving the handle; a number cut short is -1.
    write_file(path, Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3});
    f = packfile_open(path.c_str(), "r");
    ASSERT_NE(f, nullptr);
    // Ten of the 13 bytes are skipped, which leaves three for a number that needs four.
    EXPECT_EQ(packfile_skip(f, 10), 0);
    EXPECT_EQ(packfile_read_be32(f), -1);
    packfile_close(f);
    f = packfile_open(path.c_str(), "w");
    // Skipping is for streams being read; on one opened for writing it fails.
    EXPECT_EQ(packfile_skip(f, 1), -1);
    packfile_close(f);
}

TEST(PackfileReading, MatchEndingTheStreamAcrossABufferBoundary) {
    // 4090 literals then one 18-byte match: the stream's last two bytes are
    // read while 8 bytes of the match are still owed to the next buffer.
    Bytes stream = {0x76, 0x70, 0x6B, 0x21};
    // A flag byte of 0xFF announces eight literals, so 511 groups give 4088 bytes.
    for (int group = 0; group < 511; ++group) {
        stream.push_back(0xFF);
        for (int i = 0; i < 8; ++i) stream.push_back('A');
    }
    // Flag 0x03 has bits 0 and 1 set for the last two literals and bit 2 clear for the match; its
    // other bits are never reached because the data ends. The pair 0x00, 0x0F means ring position
    // 0 and length 15 + 3, so the total is 4088 + 2 + 18 = 4108.
    stream.insert(stream.end(), {0x03, 'A', 'A', 0x00, 0x0F});
    TempDir dir;
    write_file(dir.file("edge"), stream);
    Bytes back = read_stream(dir.file("edge"), "rp");
    EXPECT_EQ(back, Bytes(4108, 'A'));
}

TEST(PackfileDamage, BackReferencesAnywhereInTheRingAreSafe) {
    // Matches before any output refer to the zero-filled ring, also across
    // its end.
    Bytes stream = {0x76, 0x70, 0x6B, 0x21, 0x00};
    // The flag byte 0x00 makes all eight items matches. In 0xFA, 0xFF the high nibble of the
    // second byte supplies the top of the position, giving 0xFFA = 4090, and the low nibble gives
    // length 18, so each copy runs over the end of the 4096-byte ring and goes on at its start.
    for (int i = 0; i < 8; ++i) stream.insert(stream.end(), {0xFA, 0xFF});
    TempDir dir;
    write_file(dir.file("refs"), stream);
    EXPECT_EQ(read_stream(dir.file("refs"), "rp"), Bytes(8 * 18, 0));
}

TEST(PackfileDamage, TruncatedStreamsDeliverWhatCameAndReportEfault) {
    TempDir dir;
    Bytes data = random_bytes(6000, 11);
    std::string path = dir.file("cut");
    ASSERT_TRUE(write_stream(path, "wp", data));
    Bytes stored = read_file(path);
    // One missing byte breaks the last item while the header stays intact, so the open still
    // succeeds and the damage is met during reading.
    stored.pop_back();
    write_file(path, stored);
    PackFile* f = packfile_open(path.c_str(), "rp");
    ASSERT_NE(f, nullptr);
    Bytes back(data.size());
    int got = packfile_read(back.data(), int(back.size()), f);
    EXPECT_TRUE(packfile_has_error(f));
    EXPECT_EQ(errno, EFAULT);
    // Everything decoded before the break has to be delivered, not dropped along with the block in
    // which the error was found.
    EXPECT_GT(got, 5000);
    EXPECT_LT(got, int(data.size()));
    EXPECT_TRUE(std::equal(back.begin(), back.begin() + got, data.begin()));
    EXPECT_EQ(packfile_getc(f), -1);
    packfile_close(f);

    // A file ending inside the magic is not a packed file.
    write_file(path, Bytes{0x76, 0x70});
    errno = 0;
    EXPECT_EQ(packfile_open(path.c_str(), "rp"), nullptr);
    EXPECT_EQ(errno, EDOM);
}

TEST(PackfileFailures, OpenReportsErrno) {
    TempDir dir;
    errno = 0;
    EXPECT_EQ(packfile_open(dir.file("missing").c_str(), "r"), nullptr);
    EXPECT_EQ(errno, ENOENT);
    errno = 0;
    EXPECT_EQ(packfile_open(dir.file("no/such/dir").c_str(), "w"), nullptr);
    EXPECT_EQ(errno, ENOENT);
    errno = 0;
    EXPECT_EQ(packfile_open(dir.file("no/such/dir").c_str(), "wp"), nullptr);
    EXPECT_EQ(errno, ENOENT);
    errno = 0;
    // The '#' names an object inside a datafile. Such objects can be read but not written, hence
    // EROFS.
    EXPECT_EQ(packfile_open(dir.file("x.dat#obj").c_str(), "w"), nullptr);
    EXPECT_EQ(errno, EROFS);
    errno = 0;
    // Opening a directory for reading counts as a missing file, not as EISDIR.
    EXPECT_EQ(packfile_open(dir.path().c_str(), "r"), nullptr);
    EXPECT_EQ(errno, ENOENT);
}

TEST(PackfileNames, BackslashesWork) {
    TempDir dir;
    // If the backslash were taken as an ordinary character, the file would land in the parent
    // directory under a longer name, and reading it through the normal path would fail.
    std::string dos = dir.path() + "\\sub.txt";
    ASSERT_TRUE(write_stream(dos, "w", {'h', 'i'}));
    EXPECT_EQ(read_file(dir.file("sub.txt")), (Bytes{'h', 'i'}));
}

namespace {

// Handler that was installed before the test's own. The hook is a plain function with no captures,
// so it finds the handler to forward to here.
vintrel::pc::RealService previous_dos;

// DOS with the single floppy currently answering to B:.
void dos_floppy_is_b(void*, RealModeRegs& regs) {
    // DOS function 0x440E asks which letter a shared floppy drive answers to. The reply goes in
    // AL, where 2 means B:, and a clear carry flag means success; the upper bits of EAX are kept.
    if ((regs.eax & 0xFFFF) == 0x440E) {
        regs.eax = (regs.eax & 0xFFFFFF00u) | 2;
        regs.flags &= uint16_t(~FLAG_CARRY);
        return;
    }
    // All other DOS calls go on to the earlier handler, so the rest of the machine works as
    // before.
    previous_dos.function(previous_dos.device, regs);
}

}  // namespace

TEST(PackfileNames, FloppyLetterNotMappedIsRefused) {
    // The returned handler has to be stored before the next DOS call, because the hook forwards
    // through it.
    previous_dos = vintrel::pc::machine().hook_real_interrupt(0x21, {dos_floppy_is_b, nullptr});
    errno = 0;
    EXPECT_EQ(packfile_open("a:\\game.dat", "r"), nullptr);
    EXPECT_EQ(errno, EACCES);
    // The mapped letter goes on to the file system (no such file here).
    errno = 0;
    EXPECT_EQ(packfile_open("b:\\game.dat", "r"), nullptr);
    EXPECT_EQ(errno, ENOENT);
}

namespace {

// Writes a file holding: "head", a plain chunk, a packed chunk holding a
// plain and a packed chunk, "tail".
void write_chunks(const std::string& path, const char* mode, const Bytes& plain, const Bytes& packed) {
    // The ASSERT macros can be used here because the function returns void. They leave just this
    // function, so the calling test runs on after a failure.
    PackFile* f = packfile_open(path.c_str(), mode);
    ASSERT_NE(f, nullptr);
    packfile_write("head", 4, f);
    PackFile* c = packfile_open_chunk(f, 0);
    ASSERT_NE(c, nullptr);
    packfile_write(plain.data(), int(plain.size()), c);
    // Closing a chunk returns its parent, which becomes the stream to write to again. A parent
    // must not be written to while a chunk inside it is open.
    ASSERT_EQ(packfile_close_chunk(c), f);
    c = packfile_open_chunk(f, 1);
    ASSERT_NE(c, nullptr);
    PackFile* inner = packfile_open_chunk(c, 0);
    packfile_write(plain.data(), int(plain.size()), inner);
    ASSERT_EQ(packfile_close_chunk(inner), c);
    inner = packfile_open_chunk(c, 1);
    packfile_write(packed.data(), int(packed.size()), inner);
    ASSERT_EQ(packfile_close_chunk(inner), c);
    ASSERT_EQ(packfile_close_chunk(c), f);
    packfile_write("tail", 4, f);
    packfile_close(f);
}

// On a chunk this stops at the chunk's end, not the file's, and leaves the stream open so that the
// caller can close it and go on with the parent.
Bytes read_all(PackFile* f) {
    Bytes out;
    int c;
    while ((c = packfile_getc(f)) >= 0) out.push_back(static_cast<unsigned char>(c));
    return out;
}

}  // namespace

TEST(PackfileChunks, StoredSizesTellPlainFromPacked) {
    TempDir dir;
    std::string path = dir.file("chunks");
    PackFile* f = packfile_open(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    PackFile* c = packfile_open_chunk(f, 0);
    packfile_write("hello", 5, c);
    packfile_close_chunk(c);
    // These two globals describe the chunk closed last, so they must be read before another one is
    // closed.
    EXPECT_EQ(packfile_last_data_size, 5);
    EXPECT_EQ(packfile_last_file_size, 5);
    c = packfile_open_chunk(f, 1);
    Bytes zeros(3000, 0);
    packfile_write(zeros.data(), int(zeros.size()), c);
    packfile_close_chunk(c);
    EXPECT_EQ(packfile_last_file_size, 3000);
    const int packed_size = packfile_last_data_size;
    packfile_close(f);

    Bytes stored = read_file(path);
    // A chunk starts with two big-endian words: the bytes stored, then the size of the data. The
    // first chunk takes 8 + 5 bytes, which puts the second header at 13 and its data at 21.
    EXPECT_EQ(be32_at(stored, 0), 5u);
    EXPECT_EQ(be32_at(stored, 4), 5u);
    EXPECT_EQ(std::string(stored.begin() + 8, stored.begin() + 13), "hello");
    EXPECT_EQ(int32_t(be32_at(stored, 13)), packed_size);
    // A negative size marks a packed chunk; its magnitude is the unpacked size.
    EXPECT_EQ(int32_t(be32_at(stored, 17)), -3000);
    EXPECT_EQ(stored.size(), size_t(13 + 8 + packed_size));
}

TEST(PackfileChunks, NestedChunksReadBackUnderEveryPassword) {
    TempDir dir;
    PasswordReset reset;
    Bytes plain = random_bytes(5000, 5);
    Bytes packed = repetitive_bytes(20000);
    for (const char* password : {"", "a much longer password"}) {
        for (const char* mode : {"w", "wp"}) {
            packfile_set_password(password);
            std::string path = dir.file("nested");
            write_chunks(path, mode, plain, packed);
            PackFile* f = packfile_open(path.c_str(), mode[1] ? "rp" : "r");
            ASSERT_NE(f, nullptr);
            char head[4];
            ASSERT_EQ(packfile_read(head, 4, f), 4);
            // When reading, the second argument is 0 for packed chunks as well: the sign in the
            // chunk header decides how the data is decoded.
            PackFile* c = packfile_open_chunk(f, 0);
            ASSERT_NE(c, nullptr);
            EXPECT_EQ(read_all(c), plain) << mode << " '" << password << "'";
            EXPECT_EQ(packfile_close_chunk(c), f);
            c = packfile_open_chunk(f, 0);
            ASSERT_NE(c, nullptr);
            PackFile* inner = packfile_open_chunk(c, 0);
            ASSERT_NE(inner, nullptr);
            EXPECT_EQ(read_all(inner), plain) << mode << " '" << password << "'";
            packfile_close_chunk(inner);
            inner = packfile_open_chunk(c, 0);
            ASSERT_NE(inner, nullptr);
            // Left half read: closing skips the rest.
            Bytes half(packed.size() / 2);
            EXPECT_EQ(packfile_read(half.data(), int(half.size()), inner), int(half.size()));
            EXPECT_TRUE(std::equal(half.begin(), half.end(), packed.begin()));
            packfile_close_chunk(inner);
            packfile_close_chunk(c);
            // The fifth byte stays zero and ends the string. "tail" comes out right only if every
            // chunk before it, including the half-read one, was skipped to its exact end.
            char tail[5] = {};
            EXPECT_EQ(packfile_read(tail, 4, f), 4);
            EXPECT_STREQ(tail, "tail") << mode << " '" << password << "'";
            EXPECT_FALSE(packfile_has_error(f));
            packfile_close(f);
        }
    }
}

TEST(PackfileChunks, ClosingAWrittenChunkFinishesTheFile) {
    TempDir dir;
    std::string path = dir.file("c");
    PackFile* f = packfile_open(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    PackFile* c = packfile_open_chunk(f, 1);
    ASSERT_NE(c, nullptr);
    PackFile* inner = packfile_open_chunk(c, 0);
    ASSERT_NE(inner, nullptr);
    packfile_write("abc", 3, inner);
    // Closing the innermost chunk closes every chunk and the file.
    packfile_close(inner);
    // The close above has ended all three streams, so the old pointers must not be used or closed
    // again and the variables are free for the reading side.
    f = packfile_open(path.c_str(), "r");
    ASSERT_NE(f, nullptr);
    c = packfile_open_chunk(f, 0);
    ASSERT_NE(c, nullptr);
    inner = packfile_open_chunk(c, 0);
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(read_all(inner), (Bytes{'a', 'b', 'c'}));
    packfile_close(inner);
}

TEST(PackfileChunks, ChunkShorterThanItsHeaderSaysReportsEfault) {
    TempDir dir;
    Bytes stored = {0, 0, 0, 100, 0, 0, 0, 100};
    for (int i = 0; i < 10; ++i) stored.push_back(uint8_t('0' + i));
    write_file(dir.file("short"), stored);
    PackFile* f = packfile_open(dir.file("short").c_str(), "r");
    // Both header words say 100 and the second is positive, so this is a plain chunk, with 10
    // bytes behind it.
    PackFile* c = packfile_open_chunk(f, 0);
    ASSERT_NE(c, nullptr);
    Bytes back(100);
    EXPECT_EQ(packfile_read(back.data(), 100, c), 10);
    EXPECT_EQ(std::string(back.begin(), back.begin() + 10), "0123456789");
    EXPECT_TRUE(packfile_has_error(c));
    EXPECT_EQ(errno, EFAULT);
    packfile_close(c);

    // A header cut short gives no chunk at all.
    write_file(dir.file("short"), Bytes{0, 0, 0});
    f = packfile_open(dir.file("short").c_str(), "r");
    errno = 0;
    EXPECT_EQ(packfile_open_chunk(f, 0), nullptr);
    EXPECT_EQ(errno, EFAULT);
    // A failed packfile_open_chunk leaves the parent open, still for the caller to close.
    packfile_close(f);
}

TEST(PackfileEncoding, CoderResumesAtAnyBlockBoundary) {
    TempDir dir;
    Bytes data = repetitive_bytes(3000);
    Bytes noise = random_bytes(3000, 9);
    data.insert(data.end(), noise.begin(), noise.end());
    // Writes the bare coder output to a plain file, going through the piece sizes in turn. With
    // {19, 5, 4095} the 6000 bytes are cut into 19, 5, 4095, 19, 5 and a last piece of 1857.
    auto encode = [&](const std::string& path, std::vector<int> pieces) {
        PackFile* out = packfile_open(path.c_str(), "w");
        PackEncoderState* state = packfile_new_encoder();
        // The place reached in the password has to carry over from call to call, like the encoder
        // state, or the output would depend on where the blocks were cut.
        const char* password_pos = packfile_password_buffer;
        size_t at = 0;
        for (size_t i = 0; at < data.size(); ++i) {
            int n = std::min<int>(pieces[i % pieces.size()], int(data.size() - at));
            EXPECT_EQ(packfile_compress_block(out, state, n, data.data() + at, false, &password_pos), 0);
            at += size_t(n);
        }
        // An empty last block makes the coder write out what it still holds back; without it the
        // end of the data would be lost.
        EXPECT_EQ(packfile_compress_block(out, state, 0, nullptr, true, &password_pos), 0);
        packfile_free_encoder(state);
        packfile_close(out);
        return read_file(path);
    };
    Bytes whole = encode(dir.file("whole"), {int(data.size())});
    // Sizes of 1, 17, 18 and 19 fall below, on and above the longest match of 18, so matches get
    // cut at many different points. The output must still be identical to that of one single
    // block.
    for (std::vector<int> pieces : {std::vector<int>{1}, {17}, {18, 1}, {19, 5, 4095}}) {
        EXPECT_EQ(encode(dir.file("pieces"), pieces), whole) << pieces[0];
    }
    // And the stream expands to the data.
    Bytes file = {0x76, 0x70, 0x6B, 0x21};
    file.insert(file.end(), whole.begin(), whole.end());
    write_file(dir.file("whole.vpk"), file);
    EXPECT_EQ(read_stream(dir.file("whole.vpk"), "rp"), data);
}

// Writing over a file goes to a file beside it that replaces it only when
// complete: a write cut short (the file-size limit stands in for a full disk)
// reports the failure and leaves the old file and nothing else.
TEST(PackfileReplacing, FailedWriteKeepsTheOldFileInEveryMode) {
    for (const char* mode : {"w", "wp", "w!"}) {
        SCOPED_TRACE(mode);
        TempDir dir;
        const std::string path = dir.file("data.bin");
        const Bytes old = random_bytes(3000, 1);
        write_file(path, old);
        // The file-size limit applies to the child process alone. Exit code 2 means the open
        // failed; 3 means the close reported success or left errno at 0, or a short write did not
        // set the error flag. Leaving through _Exit runs no exit handlers, so the clean directory
        // found below is the work of packfile_close.
        EXPECT_EXIT(
            {
                // The PC (whose video memory is a file too) is there before the limit.
                (void)vintrel::pc::machine();
                vintrel::test::limit_file_size(4096);
                PackFile* f = packfile_open(path.c_str(), mode);
                if (!f) std::_Exit(2);
                const Bytes big = random_bytes(20000, 2);
                const bool short_write = packfile_write(big.data(), int(big.size()), f) < int(big.size());
                const bool flagged = packfile_has_error(f);
                const int result = packfile_close(f);
                std::_Exit(result != 0 && errno != 0 && (flagged || !short_write) ? 0 : 3);
            },
            ::testing::ExitedWithCode(0), "");
        EXPECT_EQ(read_file(path), old);
        EXPECT_EQ(vintrel::test::list_dir(dir.path()), std::vector<std::string>{"data.bin"});
    }
}

TEST(PackfileReplacing, CompleteWriteTakesThePlaceOfTheFileAndKeepsItsPermissions) {
    TempDir dir;
    const std::string path = dir.file("data.bin");
    write_file(path, random_bytes(5000, 3));
    ::chmod(path.c_str(), 0640);
    ::symlink("data.bin", dir.file("link").c_str());
    // Shorter than the 5000 old bytes, so any remainder of the old contents would show in the
    // comparison.
    const Bytes fresh = random_bytes(100, 4);
    ASSERT_TRUE(write_stream(dir.file("link"), "w", fresh));
    EXPECT_EQ(read_file(path), fresh);
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // Here lstat looks at the link itself, where stat above followed it. Renaming the new file
    // onto the link's own name would have turned it into a regular file.
    ASSERT_EQ(::lstat(dir.file("link").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays a link";
    EXPECT_EQ(vintrel::test::list_dir(dir.path()), (std::vector<std::string>{"data.bin", "link"}));
}

// A file that did not exist gets the permissions the umask gives new files,
// as a plain create would.
TEST(PackfileReplacing, NewFileGetsTheUmasksPermissions) {
    // The expected modes are 0644, 0600 and 0664. A file simply created as private would satisfy
    // just the second.
    for (mode_t mask : {mode_t(022), mode_t(077), mode_t(002)}) {
        TempDir dir;
        const std::string path = dir.file("new.bin");
        // The umask belongs to the whole process, so it is put back before the first assertion
        // that could leave the test early.
        const mode_t old_mask = ::umask(mask);
        const bool written = write_stream(path, "w", random_bytes(10, 5));
        ::umask(old_mask);
        ASSERT_TRUE(written);
        struct stat st;
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0666u & ~mask) << "umask " << std::oct << mask;
    }
}

// Chunk buffers and unfinished replacements are the library's own temporary
// files: gone when the program exits or dies on a fatal signal before closing
// them, and the target is left untouched.
TEST(PackfileReplacing, TemporaryFilesGoAtExitAndOnAFatalSignal) {
    struct Ending {
        const char* name;
        bool by_signal;
    } endings[] = {{"exit", false}, {"signal", true}};
    for (const Ending& ending : endings) {
        SCOPED_TRACE(ending.name);
        // Two directories keep the kinds of temporary file apart: chunk buffers follow TMPDIR,
        // while a replacement is made beside its target.
        TempDir temp, out;
        const std::string path = out.file("data.bin");
        const Bytes old = random_bytes(300, 5);
        write_file(path, old);
        // Runs in the child process of EXPECT_EXIT, so neither the changed TMPDIR nor the signal
        // reaches the test program itself.
        auto write_and_stop = [&] {
            vintrel::test::FreshMachine m;
            if (ending.by_signal) lib_init();
            setenv("TMPDIR", temp.path().c_str(), 1);
            PackFile* f = packfile_open(path.c_str(), "w");
            PackFile* chunk = f ? packfile_open_chunk(f, 1) : nullptr;
            if (!chunk) std::_Exit(2);
            packfile_write("unfinished", 10, chunk);
            // If the signal did not end the process, the exit below would return 0 and the
            // KilledBySignal check would fail.
            if (ending.by_signal) std::raise(SIGTERM);
            // std::exit runs the exit handlers that _Exit would skip, and it does not destroy
            // locals, so nothing has closed the streams by then.
            std::exit(0);
        };
        if (ending.by_signal)
            EXPECT_EXIT(write_and_stop(), ::testing::KilledBySignal(SIGTERM), "Shutting down");
        else
            EXPECT_EXIT(write_and_stop(), ::testing::ExitedWithCode(0), "");
        EXPECT_TRUE(vintrel::test::list_dir(temp.path()).empty());
        EXPECT_EQ(vintrel::test::list_dir(out.path()), std::vector<std::string>{"data.bin"});
        EXPECT_EQ(read_file(path), old);
    }
}
