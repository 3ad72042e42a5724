// The machine object and the current-machine pointer.
#include "platform/machine.h"

#include <strings.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/script.h"
#include "platform/accel_card.h"
#include "platform/bios.h"
#include "platform/cpu_exec.h"
#include "platform/dos_file_system.h"
#include "platform/dpmi_host.h"
#include "platform/game_port.h"
#include "platform/host_services.h"
#include "platform/interrupts.h"
#include "platform/keyboard_controller.h"
#include "platform/mouse_driver.h"
#include "platform/parallel_ports.h"
#include "platform/pic.h"
#include "platform/pit.h"
#include "platform/runtime.h"
#include "platform/vesa_bios.h"
#include "platform/vga.h"
#include "platform/video_bios.h"

namespace vintrel::pc {

namespace {

// The one global of the simulated PC: the machine the platform operations
// act on.
Machine* current_machine = nullptr;

}  // namespace

// Names must match exactly, case included. On failure *host is left as it was, which
// from_environment relies on to keep its default.
bool parse_host_personality(const std::string& name, HostPersonality* host) {
    static const struct {
        const char* name;
        HostPersonality host;
    } names[] = {
        {"dos", HostPersonality::Dos},          {"win3", HostPersonality::Windows3},
        {"win95", HostPersonality::Windows95},  {"nt", HostPersonality::WindowsNt},
        {"warp", HostPersonality::Os2Warp},     {"os2", HostPersonality::Os2},
        {"dosemu", HostPersonality::Dosemu},    {"opendos", HostPersonality::OpenDos},
        {"opendos-mt", HostPersonality::OpenDosMultitasker},
    };
    for (const auto& entry : names) {
        if (name == entry.name) {
            *host = entry.host;
            return true;
        }
    }
    return false;
}

namespace {

// An unset or empty variable leaves its field alone without a word; a bad value leaves it alone
// too, but is reported on stderr.
void read_input_devices(MachineConfig& config) {
    if (const char* mouse = std::getenv("VINTREL_MOUSE"); mouse && *mouse) {
        // The button count doubles as the choice of driver: 0 means no mouse, and 0xFFFF is a
        // marker rather than a count, which make_input_devices turns into
        // MouseKind::TwoButtonsFFFF.
        if (std::strcmp(mouse, "none") == 0) config.mouse_buttons = 0;
        else if (std::strcmp(mouse, "2") == 0) config.mouse_buttons = 2;
        else if (std::strcmp(mouse, "3") == 0) config.mouse_buttons = 3;
        else if (strcasecmp(mouse, "ffff") == 0) config.mouse_buttons = 0xFFFF;
        else
            std::fprintf(stderr, "vintrel: VINTREL_MOUSE=\"%s\" is none of none, 2, 3, ffff; using a 3-button mouse\n",
                         mouse);
    }
    if (const char* joystick = std::getenv("VINTREL_JOYSTICK"); joystick && *joystick) {
        if (!parse_joystick_model(joystick, &config.joystick, &config.snes_port))
            std::fprintf(stderr,
                         "vintrel: VINTREL_JOYSTICK=\"%s\" is none of none, standard, dual, 4button, 6button, 8button, "
                         "flightstick, wingman, sidewinder, gamepadpro, snes-lpt1, snes-lpt2, snes-lpt3; using none\n",
                         joystick);
    }
    if (const char* pads = std::getenv("VINTREL_PADS"); pads && *pads) {
        // Accepts exactly one digit: "3" gives 3, while "12" fails because a second character
        // follows.
        if (pads[0] >= '1' && pads[0] <= '4' && !pads[1]) config.pads = pads[0] - '0';
        else std::fprintf(stderr, "vintrel: VINTREL_PADS=\"%s\" is not 1 to 4; using 1 pad\n", pads);
    }
}

}  // namespace

// Writes both results or neither. The port counts from 0, so "snes-lpt2" gives 1; for the other
// models it is 0 and make_input_devices does not use it.
bool parse_joystick_model(const std::string& name, JoystickModel* model, int* snes_port) {
    static const struct {
        const char* name;
        JoystickModel model;
        int port;
    } names[] = {
        {"none", JoystickModel::None, 0},
        {"standard", JoystickModel::Standard, 0},
        {"dual", JoystickModel::Dual, 0},
        {"4button", JoystickModel::FourButton, 0},
        {"6button", JoystickModel::SixButton, 0},
        {"8button", JoystickModel::EightButton, 0},
        {"flightstick", JoystickModel::Flightstick, 0},
        {"wingman", JoystickModel::Wingman, 0},
        {"sidewinder", JoystickModel::Sidewinder, 0},
        {"gamepadpro", JoystickModel::GamepadPro, 0},
        {"snes-lpt1", JoystickModel::Snes, 0},
        {"snes-lpt2", JoystickModel::Snes, 1},
        {"snes-lpt3", JoystickModel::Snes, 2},
    };
    for (const auto& entry : names) {
        if (name == entry.name) {
            *model = entry.model;
            *snes_port = entry.port;
            return true;
        }
    }
    return false;
}

// Reading the environment cannot fail as a whole: each field keeps its MachineConfig default
// unless its variable holds a usable value.
MachineConfig MachineConfig::from_environment() {
    // A bad value is named with what is used instead, in one line each.
    MachineConfig config;
    if (const char* host = std::getenv("VINTREL_HOST"); host && *host) {
        if (!parse_host_personality(host, &config.host))
            std::fprintf(stderr,
                         "vintrel: VINTREL_HOST=\"%s\" is none of dos, win3, win95, nt, warp, os2, dosemu, opendos, "
                         "opendos-mt; using plain DOS\n",
                         host);
    }
    if (const char* clock = std::getenv("VINTREL_CLOCK"); clock && *clock) {
        if (std::strcmp(clock, "manual") == 0)
            config.clock = ClockMode::Manual;
        else if (std::strcmp(clock, "real") == 0)
            config.clock = ClockMode::Realtime;
        else
            std::fprintf(stderr, "vintrel: VINTREL_CLOCK=\"%s\" is neither real nor manual; using real (host) time\n",
                         clock);
    }
    if (const char* kb = std::getenv("VINTREL_VIDEO_MEMORY"); kb && *kb) {
        char* end = nullptr;
        // strtol sets errno when a number overflows but does not clear it on success, so an older
        // error would otherwise make a good value look bad.
        errno = 0;
        const long value = std::strtol(kb, &end, 10);
        // Taken before any change, so the messages name the size that stays in use.
        const unsigned used = unsigned(config.video_memory / 1024);
        // Three ways to fail: no digits at all, text after the number as in "512K", or a value too
        // large for long. The range check below also keeps the product within uint32_t, since
        // 65536 x 1024 is 67108864.
        if (end == kb || *end || errno)
            std::fprintf(stderr, "vintrel: VINTREL_VIDEO_MEMORY=\"%s\" is not a number of KB; using %u KB\n", kb, used);
        else if (value < 256 || value > 65536)
            std::fprintf(stderr, "vintrel: VINTREL_VIDEO_MEMORY=\"%s\" is outside 256 to 65536 KB; using %u KB\n", kb,
                         used);
        else
            config.video_memory = uint32_t(value) * 1024;
    }
    // One variable for each letter, VINTREL_DRIVE_A to VINTREL_DRIVE_Z, stored by its distance
    // from A, so C: is index 2.
    for (int drive = 0; drive < 26; ++drive) {
        std::string variable = std::string("VINTREL_DRIVE_") + char('A' + drive);
        const char* dir = std::getenv(variable.c_str());
        if (!dir || !*dir) continue;
        struct stat st;
        // stat follows symbolic links, so a link to a directory will do.
        if (::stat(dir, &st) == 0 && S_ISDIR(st.st_mode)) {
            config.drives[size_t(drive)] = dir;
            continue;
        }
        // A bad path leaves the entry unset for every letter; only the message differs, because C:
        // then falls back to the current directory while another letter has no drive.
        if (drive == 2)
            std::fprintf(stderr, "vintrel: %s=\"%s\" is not a directory; drive C: is the current directory\n",
                         variable.c_str(), dir);
        else
            std::fprintf(stderr, "vintrel: %s=\"%s\" is not a directory; there is no drive %c:\n", variable.c_str(),
                         dir, 'A' + drive);
    }
    if (const char* names = std::getenv("VINTREL_LONG_NAMES"); names && *names) {
        if (std::strcmp(names, "on") == 0) config.long_names = true;
        else if (std::strcmp(names, "off") == 0) config.long_names = false;
        else std::fprintf(stderr, "vintrel: VINTREL_LONG_NAMES=\"%s\" is neither on nor off; using on\n", names);
    }
    read_input_devices(config);
    if (const char* strict = std::getenv("VINTREL_ACCEL_STRICT"); strict && *strict) {
        if (std::strcmp(strict, "on") == 0) config.accel_strict = true;
        else if (std::strcmp(strict, "off") == 0) config.accel_strict = false;
        else std::fprintf(stderr, "vintrel: VINTREL_ACCEL_STRICT=\"%s\" is neither on nor off; using off\n", strict);
    }
    if (const char* card = std::getenv("VINTREL_CARD"); card && *card) {
        std::string why;
        // The reason for a refusal comes back in why and goes into the message.
        if (!parse_card_profile(card, &config.card, &why))
            std::fprintf(stderr, "vintrel: VINTREL_CARD=\"%s\" is not a card profile (%s); using %s\n", card,
                         why.c_str(), DEFAULT_CARD);
    }
    if (const char* cpu = std::getenv("VINTREL_CPU"); cpu && *cpu) {
        if (!cpu_profile_by_name(cpu, &config.cpu))
            std::fprintf(stderr, "vintrel: VINTREL_CPU=\"%s\" is none of %s; using the host's processor\n", cpu,
                         cpu_profile_names());
    }
    return config;
}

// Members are initialized in the order the class declares them, whatever the order of this list.
// memory_ must therefore be declared ahead of dpmi_ and processor_, whose constructors are handed
// the object it points to.
Machine::Machine(const MachineConfig& config)
    : config_(config),
      clock_(config.clock),
      memory_(std::make_unique<PhysicalMemory>(config.video_memory)),
      dpmi_(std::make_unique<DpmiHost>(*memory_)),
      runtime_(std::make_unique<Runtime>()),
      processor_(std::make_unique<Processor>(memory_.get())),
      dos_files_(std::make_unique<DosFileSystem>(config.drives, config.long_names)) {
    // The devices made from here on receive the machine itself and may call into it while they are
    // being built, so what they use must already exist. KeyboardController, for one, maps its
    // ports, adds a clock event source and registers a poller with the interrupts, so interrupts_
    // has to come before keyboard_.
    interrupts_ = std::make_unique<Interrupts>(*this);
    bios_ = std::make_unique<Bios>(*this);
    pic_ = std::make_unique<Pic>(*this);
    pit_ = std::make_unique<Pit>(*this);
    host_services_ = std::make_unique<HostServices>(*this, config.host);
    vga_ = std::make_unique<Vga>(*this);
    video_bios_ = std::make_unique<VideoBios>(*this);
    accel_ = std::make_unique<AccelCard>(*this);
    accel_->set_strict(config_.accel_strict);
    vesa_bios_ = std::make_unique<VesaBios>(*this, config.card);
    keyboard_ = std::make_unique<KeyboardController>(*this);
    cpu_ = std::make_unique<CpuIdentity>(*this, config.cpu);
    make_input_devices();
}

void Machine::make_input_devices() {
    const MachineConfig& c = config_;
    // Any count other than 0, 2 or 3 ends up as TwoButtonsFFFF, including the 0xFFFF that
    // VINTREL_MOUSE=ffff stores.
    MouseKind kind = c.mouse_buttons == 0 ? MouseKind::None
                     : c.mouse_buttons == 2 ? MouseKind::TwoButtons
                     : c.mouse_buttons == 3 ? MouseKind::ThreeButtons
                                            : MouseKind::TwoButtonsFFFF;
    mouse_ = std::make_unique<MouseDriver>(*this, kind);
    GamePortDevice device = GamePortDevice::Analogue;
    // A mask of axes: 0x3 has bits 0 and 1, 0xF has four, and 0xB (binary 1011) has bits 0, 1 and
    // 3 but not 2. Standard and FourButton fall to the default case and keep 0x3 with the analogue
    // device.
    unsigned axes = 0x3;
    switch (c.joystick) {
    case JoystickModel::None:
    // SNES pads hang on a parallel port, so the game port stays empty for them just as it does
    // with no joystick.
    case JoystickModel::Snes: device = GamePortDevice::None; break;
    case JoystickModel::Dual:
    case JoystickModel::SixButton:
    case JoystickModel::EightButton: axes = 0xF; break;
    case JoystickModel::Flightstick:
    case JoystickModel::Wingman: axes = 0xB; break;
    case JoystickModel::Sidewinder: device = GamePortDevice::Sidewinder; break;
    case JoystickModel::GamepadPro: device = GamePortDevice::GamepadPro; break;
    default: break;
    }
    game_port_ = std::make_unique<GamePort>(*this, device, axes, c.pads);
    parallel_ports_ =
        std::make_unique<ParallelPorts>(*this, c.joystick == JoystickModel::Snes ? c.snes_port : -1, c.pads);
    // Made last, because it is given plain pointers to the game port and the parallel ports, which
    // must exist by now.
    joysticks_ = std::make_unique<JoystickControls>(c.joystick, game_port_.get(), parallel_ports_.get());
}

Machine::~Machine() {
    // No interrupt may reach a device while the devices go.
    clock_.stop_thread();
    // A machine that is not the current one leaves the pointer alone. Once the pointer is cleared,
    // the next call of machine() falls back to the machine made on first use.
    if (current_machine == this) current_machine = nullptr;
}

// Does nothing once a script is there; if none came back from the start, a later call tries again.
void Machine::start_script_from_environment() {
    if (!script_) script_.reset(pc::start_script_from_environment(*this));
}

// Hands back the service it replaces, so the caller can chain to it or put it back later. Only the
// low eight bits of the number count: 0x121 means 0x21.
RealService Machine::hook_real_interrupt(int number, RealService service) {
    RealService previous = real_services_[number & 0xFF];
    real_services_[number & 0xFF] = service;
    return previous;
}

// The service works on the caller's registers in place, so its results are in regs on return.
void Machine::real_interrupt(int number, RealModeRegs& regs) {
    const RealService& service = real_services_[number & 0xFF];
    // Unknown interrupts return the registers unchanged, like an IRET stub.
    if (service.function) service.function(service.device, regs);
}

Machine& machine() {
    if (!current_machine) {
        // The machine made on first use when a program never made one
        // itself. It is never destroyed: exit functions still reach it while
        // the program ends.
        static Machine* const made_on_first_use = new Machine(MachineConfig::from_environment());
        // Set before the script starts, because starting it may call machine() again. That call
        // then returns at once instead of entering the initialization of script_started a second
        // time while it is still running.
        current_machine = made_on_first_use;
        // The static makes the start happen once, even if make_current(nullptr) later leads back
        // into this branch.
        static const bool script_started = (made_on_first_use->start_script_from_environment(), true);
        (void)script_started;
    }
    return *current_machine;
}

// Takes no ownership: the caller keeps the machine alive while it is current, and can restore the
// previous one from the result. Null is allowed and leaves machine() to supply its own.
Machine* make_current(Machine* m) {
    Machine* previous = current_machine;
    current_machine = m;
    return previous;
}

// Unlike machine(), asking here does not create a machine.
bool has_current_machine() { return current_machine != nullptr; }

}  // namespace vintrel::pc
