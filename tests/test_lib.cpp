// Library start-up and shutdown: the exit-function list, host detection under
// every host personality, and the fatal-signal handler.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <iterator>
#include <unistd.h>

#include "platform/dpmi_host.h"
#include "support/fresh_machine.h"
#include "vintrel/core.h"
#include "vintrel/palette.h"

using namespace vintrel;
using vintrel::test::FreshMachine;

namespace {

// Tally per function number. The numbers run from 0 to 16, so the array has one entry beyond the
// slot count for the function that does not fit.
int calls[LIB_EXIT_SLOTS + 1];
// Log of who ran, in order: entries below call_count hold a function's number, or 100 for
// self_removing. Nothing checks the bound of 64, so call_count has to be reset between tests.
int call_order[64];
int call_count = 0;

// An exit function gets no argument, so its number is fixed at compile time. Each N gives a
// separate function with its own address, which is what the tests compare in the list.
template <int N>
void exit_function() {
    calls[N]++;
    call_order[call_count++] = N;
}

// Expands the number pack into an array in the same order, so functions[i] below is
// exit_function<i>.
template <int... N>
constexpr ExitFunction exit_functions[] = {exit_function<N>...};
constexpr const ExitFunction* functions = exit_functions<0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16>;

// Removes itself while lib_exit is still walking the list. It logs 100, outside the range 0 to 16,
// so the order checks can tell it from the numbered functions.
void self_removing() {
    calls[0]++;
    call_order[call_count++] = 100;
    lib_remove_exit_function(self_removing);
}

class ExitList : public ::testing::Test {
protected:
    // Resets the test's own counters. Old call_order entries stay behind but are not read, because
    // call_count is checked before the order is.
    void SetUp() override {
        std::fill(std::begin(calls), std::end(calls), 0);
        call_count = 0;
    }
};

}  // namespace

TEST_F(ExitList, SeventeenthFunctionIsNotStoredAndRemovalShiftsDown) {
    // Seventeen adds for sixteen slots: functions 0 to 15 fill the list in the order added, and
    // the last add changes nothing.
    for (int i = 0; i <= 16; ++i) lib_add_exit_function(functions[i]);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(lib_exit_functions[i], functions[i]) << "slot " << i;

    lib_remove_exit_function(functions[3]);
    // Removal closes the gap: slots 3 to 14 now hold functions 4 to 15, and the freed last slot
    // must read null rather than keep a second copy of function 15.
    for (int i = 3; i < 15; ++i) EXPECT_EQ(lib_exit_functions[i], functions[i + 1]) << "slot " << i;
    EXPECT_EQ(lib_exit_functions[15], nullptr);

    lib_remove_exit_function(functions[16]);  // never stored: ignored
    EXPECT_EQ(lib_exit_functions[14], functions[15]);
}

// Adding a function that is already listed leaves it in its first position. The third add
// therefore neither fills slot 2 nor moves function 1 behind function 2.
TEST_F(ExitList, DuplicateOccupiesOneSlot) {
    lib_add_exit_function(functions[1]);
    lib_add_exit_function(functions[2]);
    lib_add_exit_function(functions[1]);
    EXPECT_EQ(lib_exit_functions[0], functions[1]);
    EXPECT_EQ(lib_exit_functions[1], functions[2]);
    EXPECT_EQ(lib_exit_functions[2], nullptr);
}

// The slots hold function 1, self_removing and function 2. When self_removing leaves slot 1,
// function 2 shifts down into it, but the newest-first walk has already run function 2 and goes on
// to slot 0, so nothing is skipped or run twice.
TEST_F(ExitList, ExitRunsNewestFirstOnceEvenWhenFunctionsRemoveThemselves) {
    lib_add_exit_function(functions[1]);
    lib_add_exit_function(self_removing);
    lib_add_exit_function(functions[2]);
    // A request for 100 bytes is rounded up to 1024. The buffer exists here so that the checks
    // after lib_exit can show it was freed.
    ASSERT_NE(scratch_reserve(100), nullptr);
    EXPECT_EQ(scratch_size, 1024);

    lib_exit();
    ASSERT_EQ(call_count, 3);
    EXPECT_EQ(call_order[0], 2);
    EXPECT_EQ(call_order[1], 100);
    EXPECT_EQ(call_order[2], 1);
    EXPECT_EQ(scratch_buffer, nullptr);
    EXPECT_EQ(scratch_size, 0);

    // The list keeps the two that did not remove themselves; a second exit
    // runs them again, and the scratch buffer stays freed.
    lib_exit();
    // Three calls from the first exit plus two from the second.
    EXPECT_EQ(call_count, 5);
}

TEST_F(ExitList, ExitWithEmptyListOnlyFreesScratchBuffer) {
    // 3000 rounds up to 3072, which is three blocks of 1024.
    ASSERT_NE(scratch_reserve(3000), nullptr);
    EXPECT_EQ(scratch_size, 3072);
    lib_exit();
    EXPECT_EQ(scratch_buffer, nullptr);
    lib_exit();
    EXPECT_EQ(scratch_size, 0);
}

// INT32_MAX cannot be rounded up to a multiple of 1024 within 32 bits, so the request returns null
// and leaves the existing buffer and its size of 1024 as they were.
TEST(ScratchBuffer, RefusesImpossibleSizesAndKeepsTheBuffer) {
    ASSERT_NE(scratch_reserve(10), nullptr);
    void* before = scratch_buffer;
    EXPECT_EQ(scratch_reserve(INT32_MAX), nullptr);
    EXPECT_EQ(scratch_reserve(-5), before);  // smaller than what is there
    EXPECT_EQ(scratch_buffer, before);
    EXPECT_EQ(scratch_size, 1024);
}

TEST(LibInit, FillsPalettesAndFindsTheColourCrtController) {
    FreshMachine m;
    // Dirties one entry first, so the zero check below proves that lib_init writes the black
    // palette and does not rely on zeroed storage.
    palette_black[7] = RgbColor{1, 2, 3, 4};
    EXPECT_EQ(lib_init(), 0);
    EXPECT_EQ(lib_init_count, 1);
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(std::memcmp(&palette_black[i], "\0\0\0\0", 4), 0);
        // The first 16 default colours repeat through all 256 entries: entry 17 must equal entry
        // 1, and entry 255 entry 15.
        EXPECT_EQ(std::memcmp(&palette_default[i], &palette_default[i & 15], 4), 0);
    }
    EXPECT_EQ(palette_default[0].r, 63);
    EXPECT_EQ(vga_crtc_port, 0x3D4);
    EXPECT_GT(m->dpmi().pinned_ranges(), 0u);
}

TEST(LibInit, MonochromeMiscOutputSelectsMonochromeCrtController) {
    FreshMachine m;
    // Bit 0 of the VGA miscellaneous output register selects the CRT controller address, and 0x66
    // has it clear, which means 0x3B4. The write must come before lib_init, which picks the port.
    port_out8(0x3C2, 0x66);
    lib_init();
    EXPECT_EQ(vga_crtc_port, 0x3B4);
}

// One simulated host and the values the library's globals must hold after lib_init. Two rows can
// share a kind and differ in fixed_rate alone, as the two OpenDOS rows do.
struct HostCase {
    const char* name;
    pc::HostPersonality host;
    uint32_t kind;
    int32_t version;
    int32_t revision;
    int32_t fixed_rate;
};

// googletest finds this by argument-dependent lookup and shows the name in failure messages
// instead of the raw bytes of the struct.
void PrintTo(const HostCase& c, std::ostream* os) { *os << c.name; }

class HostDetection : public ::testing::TestWithParam<HostCase> {};

TEST_P(HostDetection, ReportsTheHost) {
    const HostCase& c = GetParam();
    FreshMachine m(FreshMachine::manual_config(c.host));
    lib_init();
    EXPECT_EQ(host_kind, c.kind);
    EXPECT_EQ(host_version, c.version);
    EXPECT_EQ(host_revision, c.revision);
    EXPECT_EQ(timer_fixed_rate, c.fixed_rate);
}

// The lambda at the end turns the name field into the test name, so names must be unique and made
// of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Personalities, HostDetection,
    ::testing::Values(HostCase{"dos", pc::HostPersonality::Dos, 0, 0, 0, 0},
                      HostCase{"win3", pc::HostPersonality::Windows3, HOST_WIN3, 3, 10, -1},
                      HostCase{"win95", pc::HostPersonality::Windows95, HOST_W95, 4, 0, -1},
                      HostCase{"nt", pc::HostPersonality::WindowsNt, HOST_NT, 256, 0, -1},
                      HostCase{"warp", pc::HostPersonality::Os2Warp, HOST_WARP, 0, 0, -1},
                      HostCase{"os2", pc::HostPersonality::Os2, HOST_OS2, 0, 0, -1},
                      HostCase{"dosemu", pc::HostPersonality::Dosemu, HOST_DOSEMU, -1, -1, -1},
                      HostCase{"opendos", pc::HostPersonality::OpenDos, HOST_OPENDOS, 0, 0, 0},
                      HostCase{"opendos_mt", pc::HostPersonality::OpenDosMultitasker, HOST_OPENDOS, 0, 0, -1}),
    [](const auto& info) { return std::string(info.param.name); });

// Answers a scripted interrupt service in place of the personality's.
struct ScriptedService {
    // Counts every call, while ax_in keeps the AX values of the first eight, so a reader of ax_in
    // must stop at eight as well as at calls.
    int calls = 0;
    uint16_t ax_in[8] = {};
    // A plain function pointer, so a lambda assigned here cannot capture. When it is null the
    // registers go back unchanged, as if nobody had answered.
    void (*answer)(RealModeRegs&) = nullptr;

    static void run(void* self, RealModeRegs& regs) {
        auto* s = static_cast<ScriptedService*>(self);
        if (s->calls < 8) s->ax_in[s->calls] = uint16_t(regs.eax);
        s->calls++;
        if (s->answer) s->answer(regs);
    }
};

TEST(HostDetectionEdges, WindowsCheckAnswering0x80GoesOnToTheNtCheck) {
    FreshMachine m(FreshMachine::manual_config(pc::HostPersonality::WindowsNt));
    ScriptedService multiplex;
    // An AL of 0x80 in reply to 0x1600 means that enhanced-mode Windows is not running, so a
    // nonzero answer alone must not count as Windows.
    multiplex.answer = [](RealModeRegs& r) {
        if (uint16_t(r.eax) == 0x1600) r.eax = 0x0080;
    };
    m->hook_real_interrupt(0x2F, pc::RealService{&ScriptedService::run, &multiplex});
    lib_init();
    EXPECT_EQ(host_kind, HOST_NT);
    // One multiplex call is the Windows check itself; the NT check that follows has to find its
    // answer without interrupt 0x2F.
    EXPECT_EQ(multiplex.calls, 1);
}

TEST(HostDetectionEdges, EmulatorDateWithoutItsAnswerIsPlainDosAndSkipsOpenDos) {
    FreshMachine m(FreshMachine::manual_config(pc::HostPersonality::Dosemu));
    // Neither service gets an answer function, so both record their calls and leave the registers
    // alone.
    ScriptedService emulator, dos;
    m->hook_real_interrupt(0xE6, pc::RealService{&ScriptedService::run, &emulator});
    m->hook_real_interrupt(0x21, pc::RealService{&ScriptedService::run, &dos});
    lib_init();
    EXPECT_EQ(host_kind, 0u);
    EXPECT_EQ(timer_fixed_rate, 0);
    EXPECT_EQ(emulator.calls, 1);
    // 0x4452 is the DR-DOS version request. It must not be among the recorded calls, since the
    // emulator path ends detection before that check.
    for (int i = 0; i < dos.calls && i < 8; ++i) EXPECT_NE(dos.ax_in[i], 0x4452);
}

TEST(HostDetectionEdges, DrDosVersionBoundary) {
    // The lowest accepted version is 0x1072 itself, and 0x1071 is plain DOS. A set carry flag
    // rejects even a good number, and 0xFFFF must compare as unsigned, since as a signed value it
    // would fall below the boundary.
    struct Case {
        uint16_t answer;
        bool carry;
        uint32_t kind;
    } cases[] = {{0x1071, false, 0}, {0x1072, false, HOST_OPENDOS}, {0x1072, true, 0}, {0xFFFF, false, HOST_OPENDOS}};
    for (const Case& c : cases) {
        FreshMachine m;
        // Static because the captureless lambda below can name a static variable but not a local
        // one.
        static Case current;
        current = c;
        ScriptedService dos;
        dos.answer = [](RealModeRegs& r) {
            if (uint16_t(r.eax) != 0x4452) return;
            r.eax = current.answer;
            r.flags = current.carry ? FLAG_CARRY : 0;
        };
        m->hook_real_interrupt(0x21, pc::RealService{&ScriptedService::run, &dos});
        // Clears the global so that a kind found in the preceding case cannot pass for this one's
        // result.
        host_kind = 0;
        lib_init();
        EXPECT_EQ(host_kind, c.kind) << std::hex << c.answer << " carry " << c.carry;
        EXPECT_EQ(timer_fixed_rate, 0);
    }
}

namespace {
bool restored_hardware = false;
void restore_hardware() { restored_hardware = true; }
}  // namespace

TEST(FatalSignal, RestoresRegisteredHardwareAndPrintsTheLine) {
    restored_hardware = false;
    // The statement runs in a child process. The child must die of SIGTERM itself rather than exit
    // normally, and its error output must show the exit function's text before the shutdown line.
    EXPECT_EXIT(
        {
            FreshMachine m;
            lib_init();
            lib_add_exit_function([] {
                restore_hardware();
                // The exit function runs inside a signal handler, so it uses write, which is
                // async-signal-safe, and not stdio. The minus one leaves out the terminating zero.
                static const char note[] = "exit function ran\n";
                (void)!::write(2, note, sizeof note - 1);
            });
            std::raise(SIGTERM);
        },
        ::testing::KilledBySignal(SIGTERM), "exit function ran\nShutting down Vintrel\r\n");
    EXPECT_FALSE(restored_hardware);  // it ran in the child only
}

// A background job starts with SIGINT and SIGQUIT ignored; they stay ignored
// and do not shut the library down.
TEST(FatalSignal, SignalsIgnoredAtStartStayIgnored) {
    FreshMachine m;
    // Both signals must be ignored before lib_init, because that is when the library decides which
    // ones to take over.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGINT, &ignore, nullptr);
    sigaction(SIGQUIT, &ignore, nullptr);
    lib_init();
    restored_hardware = false;
    lib_add_exit_function(restore_hardware);
    std::raise(SIGINT);
    std::raise(SIGQUIT);
    EXPECT_FALSE(restored_hardware);
    for (int s : {SIGINT, SIGQUIT}) {
        struct sigaction now {};
        // A null new action makes sigaction report the current one without changing it.
        sigaction(s, nullptr, &now);
        EXPECT_EQ(now.sa_handler, SIG_IGN) << s;
    }
    // SIGTERM was not ignored, so finding the library's handler here shows that lib_init did
    // install handlers and left the other two alone on purpose.
    struct sigaction term {};
    sigaction(SIGTERM, nullptr, &term);
    EXPECT_EQ(term.sa_handler, lib_signal_handler);
}

namespace {
// An exit function that asks twice more to stop, the first time it runs.
void note_and_ask_twice_more() {
    // The text is written before this count is tested, so a repeated shutdown would show up in the
    // output. The early return then keeps such a repeat from raising signals without end.
    static int runs = 0;
    (void)!::write(2, "exit function ran\n", 18);
    if (runs++ > 0) return;
    for (int i = 0; i < 2; ++i) std::raise(SIGTERM);
}
}  // namespace

// Requests to stop that arrive while the shutdown runs do not run it again:
// the exit functions run once and the line is printed once.
TEST(FatalSignal, RepeatedRequestsToStopShutDownOnce) {
    // The anchors make the pattern cover the whole error output, so a second copy of either line
    // fails the test.
    EXPECT_EXIT(
        {
            FreshMachine m;
            lib_init();
            lib_add_exit_function(note_and_ask_twice_more);
            std::raise(SIGTERM);
        },
        ::testing::KilledBySignal(SIGTERM), "^exit function ran\nShutting down Vintrel\r\n$");
}

TEST(FatalSignal, PreviousHandlerRunsAfterTheLibrarysOwn) {
    EXPECT_EXIT(
        {
            FreshMachine m;
            std::signal(SIGINT, [](int) {
                static const char note[] = "previous handler\n";
                (void)!::write(2, note, sizeof note - 1);
                // Ends the child at once with a code of its own, which proves that this handler
                // was reached and that the library did not end the process first.
                std::_Exit(7);
            });
            lib_init();
            lib_init();  // a second start-up must not record our own handler as the previous one
            std::raise(SIGINT);
        },
        ::testing::ExitedWithCode(7), "Shutting down Vintrel\r\nprevious handler\n");
}
