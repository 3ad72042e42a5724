// The simulated PC: one Machine owns every device model. The platform
// operations of include/vintrel/platform.h reach the current machine through
// one pointer, so each test can make a fresh machine of its own.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/clock.h"
#include "platform/cpu_profile.h"
#include "platform/joystick_controls.h"
#include "platform/memory.h"
#include "platform/port_bus.h"
#include "platform/vesa_cards.h"
#include "vintrel/platform.h"

namespace vintrel::pc {

// Which operating system the simulated host pretends to be (for the
// library's host detection).
enum class HostPersonality {
    Dos,
    Windows3,
    Windows95,
    WindowsNt,
    Os2Warp,
    Os2,
    Dosemu,
    OpenDos,
    OpenDosMultitasker,
};

struct MachineConfig {
    HostPersonality host = HostPersonality::Dos;
    ClockMode clock = ClockMode::Realtime;
    uint32_t video_memory = 4u << 20;
    // The host directory behind each drive letter (0 = A:); empty for none,
    // except that an empty C: is the current directory.
    std::array<std::string, 26> drives;
    bool long_names = true;
    // The accelerator card reports processor accesses to video memory made
    // while its engine is busy (VINTREL_ACCEL_STRICT=on).
    bool accel_strict = false;
    // The SVGA card's VESA BIOS (VINTREL_CARD).
    CardProfile card;

    // Reads VINTREL_HOST (dos, win3, win95, nt, warp, os2, dosemu, opendos,
    // opendos-mt), VINTREL_CLOCK (real, manual), VINTREL_VIDEO_MEMORY (KB),
    // VINTREL_DRIVE_A ... VINTREL_DRIVE_Z (host directories) and
    // VINTREL_LONG_NAMES (on, off) and VINTREL_CARD (a card profile). A bad
    // value is reported on stderr and the default is used.
    static MachineConfig from_environment();

    // The mouse (VINTREL_MOUSE: none, 2, 3, ffff), the joystick or pads
    // (VINTREL_JOYSTICK: none, standard, dual, 4button, 6button, 8button,
    // flightstick, wingman, sidewinder, gamepadpro, snes-lpt1, snes-lpt2,
    // snes-lpt3) and how many digital pads (VINTREL_PADS: 1 to 4).
    int mouse_buttons = 3;  // 0: no mouse driver; 0xFFFF: two, reported as 0xFFFF
    JoystickModel joystick = JoystickModel::None;
    int snes_port = 0;  // 0-2: LPT1-LPT3
    int pads = 1;

    // The processor the identification probes see (VINTREL_CPU: host, 386,
    // 386-387, 486, cx486, 6x86, 6x86mx, mii, pentium-mmx, k6-2).
    CpuProfile cpu;
};

// Parses a joystick name as VINTREL_JOYSTICK takes it (the SNES adapter's
// port, 0-2, into `snes_port`); false when unknown.
bool parse_joystick_model(const std::string& name, JoystickModel* model, int* snes_port);
// Parses a personality name as VINTREL_HOST takes it; false when unknown.
bool parse_host_personality(const std::string& name, HostPersonality* host);

class AccelCard;
class Bios;
class DosFileSystem;
class DpmiHost;
class HostServices;
class Processor;
class Runtime;
class ScriptPlayer;
class Vga;
class VesaBios;
class VideoBios;
class Interrupts;
class KeyboardController;
class Pic;
class Pit;
class MouseDriver;
class GamePort;
class ParallelPorts;

// A real-mode interrupt service: a device function with its instance.
struct RealService {
    void (*function)(void* device, RealModeRegs& regs) = nullptr;
    void* device = nullptr;
};

class Machine {
public:
    explicit Machine(const MachineConfig& config = MachineConfig{});
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    const MachineConfig& config() const { return config_; }

    PortBus& bus() { return bus_; }
    PhysicalMemory& memory() { return *memory_; }
    Clock& clock() { return clock_; }

    DpmiHost& dpmi() { return *dpmi_; }
    Runtime& runtime() { return *runtime_; }
    Processor& processor() { return *processor_; }
    Bios& bios() { return *bios_; }
    DosFileSystem& dos_files() { return *dos_files_; }
    HostServices& host_services() { return *host_services_; }
    Vga& vga() { return *vga_; }
    AccelCard& accel() { return *accel_; }
    VideoBios& video_bios() { return *video_bios_; }
    VesaBios& vesa_bios() { return *vesa_bios_; }
    Interrupts& interrupts() { return *interrupts_; }
    Pic& pic() { return *pic_; }
    Pit& pit() { return *pit_; }
    KeyboardController& keyboard() { return *keyboard_; }
    MouseDriver& mouse() { return *mouse_; }
    GamePort& game_port() { return *game_port_; }
    ParallelPorts& parallel_ports() { return *parallel_ports_; }
    JoystickControls& joysticks() { return *joysticks_; }
    CpuIdentity& cpu() { return *cpu_; }

    // Installs `service` for real-mode interrupt `number` and returns the one
    // it replaces, so a device can chain to it (VESA in front of the BIOS).
    RealService hook_real_interrupt(int number, RealService service);
    void real_interrupt(int number, RealModeRegs& regs);

    // The window or a script asks the program to end; the main thread exits
    // through the normal exit path at its next platform call.
    // `status` is the program's exit status (a failed script gives 1).
    void request_quit(int status = 0) {
        quit_status_.store(status);
        quit_requested_.store(true);
    }
    bool quit_requested() const { return quit_requested_.load(); }
    int quit_status() const { return quit_status_.load(); }

    // Plays the input script named by VINTREL_SCRIPT, if any (the machine a
    // program makes on first use does this).
    void start_script_from_environment();

private:
    void make_input_devices();

    MachineConfig config_;
    PortBus bus_;
    Clock clock_;
    std::unique_ptr<PhysicalMemory> memory_;
    std::unique_ptr<DpmiHost> dpmi_;
    std::unique_ptr<Runtime> runtime_;
    std::unique_ptr<Processor> processor_;
    std::unique_ptr<DosFileSystem> dos_files_;
    // Destroyed after interrupts_ (which stops the clock thread first).
    std::unique_ptr<Pic> pic_;
    std::unique_ptr<Pit> pit_;
    std::unique_ptr<Interrupts> interrupts_;
    std::unique_ptr<Bios> bios_;
    std::unique_ptr<HostServices> host_services_;
    std::unique_ptr<Vga> vga_;
    std::unique_ptr<VideoBios> video_bios_;
    std::unique_ptr<AccelCard> accel_;
    std::unique_ptr<VesaBios> vesa_bios_;
    RealService real_services_[256];
    std::unique_ptr<KeyboardController> keyboard_;
    std::unique_ptr<MouseDriver> mouse_;
    std::unique_ptr<GamePort> game_port_;
    std::unique_ptr<ParallelPorts> parallel_ports_;
    std::unique_ptr<JoystickControls> joysticks_;
    std::unique_ptr<CpuIdentity> cpu_;
    std::atomic<bool> quit_requested_{false};
    std::atomic<int> quit_status_{0};
    // Last: its thread stops before any device goes.
    std::unique_ptr<ScriptPlayer> script_;
};

// The machine the platform operations act on. The first call makes one from
// the environment when none is current.
Machine& machine();
// Makes `m` current (nullptr: none); returns the previous one.
Machine* make_current(Machine* m);
bool has_current_machine();

}  // namespace vintrel::pc
