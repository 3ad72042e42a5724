// The interrupt flag, the protected-mode vector table and interrupt delivery.
#include "platform/interrupts.h"

#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/machine.h"
#include "platform/memory.h"
#include "platform/pic.h"

namespace vintrel::pc {

namespace {

// The thread whose alternate signal stack is installed (the main thread).
pid_t stack_thread = 0;
bool handler_installed = false;

void irq_signal_handler(int) {
    int saved_errno = errno;
    if (has_current_machine()) machine().interrupts().on_signal();
    errno = saved_errno;
}

void install_signal_handler() {
    pid_t self = pid_t(syscall(SYS_gettid));
    if (stack_thread != self) {
        // Interrupt-time code is ordinary host code, so the stack must hold
        // C++ frames (and sanitizer frames), nested interrupts included.
        void* stack = mmap(nullptr, IRQ_SIGNAL_STACK_BYTES, PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
        if (stack != MAP_FAILED) {
            stack_t ss{};
            ss.ss_sp = stack;
            ss.ss_size = IRQ_SIGNAL_STACK_BYTES;
            sigaltstack(&ss, nullptr);
            stack_thread = self;
        }
    }
    if (!handler_installed) {
        struct sigaction action {};
        action.sa_handler = irq_signal_handler;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_ONSTACK | SA_NODEFER | SA_RESTART;
        sigaction(irq_signal(), &action, nullptr);
        handler_installed = true;
    }
}

uint16_t bda_word(PhysicalMemory& memory, int offset) {
    uint16_t value;
    std::memcpy(&value, memory.conventional(0x400 + offset), 2);
    return value;
}

void set_bda_word(PhysicalMemory& memory, int offset, uint16_t value) {
    std::memcpy(memory.conventional(0x400 + offset), &value, 2);
}

void bios_end_of_interrupt() { machine().pic().end_of_interrupt(); }

}  // namespace

int irq_signal() { return SIGRTMIN + 4; }

Interrupts::Interrupts(Machine& machine) : machine_(machine) {
    // The BIOS owns the hardware vectors at power-on.
    auto bios = [](InterruptEntry entry) { return FarPtr{SELECTOR_CODE, reinterpret_cast<uintptr_t>(entry)}; };
    vectors_[8] = bios(&bios_timer_interrupt);
    vectors_[9] = bios(&bios_keyboard_interrupt);
    for (int v = 10; v < 16; ++v) vectors_[v] = bios(&bios_end_of_interrupt);
}

Interrupts::~Interrupts() { machine_.clock().stop_thread(); }

void Interrupts::enable() {
    bool was = flag_.exchange(true, std::memory_order_relaxed);
    if (was) return;
    if (machine_.pic().deliverable() >= 0) note_pending();
    if (in_platform() == 0 && should_service()) service();
}

void Interrupts::set_vector(int number, FarPtr handler) {
    {
        PlatformCall call(*this);
        vectors_[number & 0xFF] = handler;
    }
    int base = machine_.pic().vector_base();
    if (number >= base && number < base + 8) arm();
}

void Interrupts::call(FarPtr handler) {
    if (handler.offset) reinterpret_cast<InterruptEntry>(handler.offset)();
}

void Interrupts::add_poller(void* device, Poller poll) {
    if (poller_count_ < int(sizeof pollers_ / sizeof pollers_[0])) pollers_[poller_count_++] = PollerEntry{device, poll};
}

void Interrupts::arm() {
    if (armed_) return;
    armed_ = true;
    if (machine_.clock().manual()) return;
    install_signal_handler();
    machine_.clock().start_thread(pid_t(syscall(SYS_gettid)), irq_signal());
}

void Interrupts::kick() {
    if (machine_.clock().manual()) note_pending();
    else machine_.clock().kick();
}

bool Interrupts::should_service() const {
    if (pending_.load(std::memory_order_relaxed)) return true;
    const Clock& clock = machine_.clock();
    return clock.manual() && clock.now() >= clock.next_due();
}

void Interrupts::poll_devices(uint64_t now) {
    for (int i = 0; i < poller_count_; ++i) pollers_[i].poll(pollers_[i].device, now);
}

void Interrupts::service() {
    Pic& pic = machine_.pic();
    for (;;) {
        enter_platform();
        pending_.store(false, std::memory_order_relaxed);
        poll_devices(machine_.clock().now());
        int irq = enabled() ? pic.acknowledge() : -1;
        // The processor takes the interrupt with the flag cleared in the same
        // step, so nothing slips in before the handler starts.
        if (irq >= 0) flag_.store(false, std::memory_order_relaxed);
        std::atomic_signal_fence(std::memory_order_seq_cst);
        in_platform_.store(in_platform_.load(std::memory_order_relaxed) - 1, std::memory_order_relaxed);
        std::atomic_signal_fence(std::memory_order_seq_cst);
        if (irq < 0) {
            // A signal that came while we polled may have found something new.
            if (!pending_.load(std::memory_order_relaxed)) return;
            if (!enabled()) return;
            continue;
        }
        deliver(irq);
    }
}

void Interrupts::deliver(int irq) {
    delivered_[irq]++;
    FarPtr handler = vectors_[(machine_.pic().vector_base() + irq) & 0xFF];
    // The handler starts with the flag clear (service cleared it); the return
    // from the interrupt restores the interrupted program's flag (set, or we
    // would not be here).
    enter_handler();
    call(handler);
    leave_handler();
    flag_.store(true, std::memory_order_relaxed);
}

void Interrupts::run_for(uint64_t ticks) {
    Clock& clock = machine_.clock();
    if (!clock.manual()) {
        if (in_platform() == 0 && (should_service() || (enabled() && machine_.pic().deliverable() >= 0))) service();
        return;
    }
    uint64_t target = clock.now() + ticks;
    for (;;) {
        uint64_t due = clock.next_due();
        if (due > target) break;
        clock.advance_to(due);
        uint64_t before = clock.next_due();
        if (in_platform() != 0) break;
        service();
        // An event its device does not move on (nothing consumed it) must not
        // stall the clock.
        if (clock.next_due() == before && before <= clock.now()) break;
    }
    clock.advance_to(target);
    if (in_platform() == 0) service();
}

void Interrupts::on_signal() {
    if (in_platform() > 0) {
        note_pending();
        return;
    }
    service();
}

// ------------------------------------------------------------ the BIOS

void bios_timer_interrupt() {
    Machine& m = machine();
    uint8_t* count = m.memory().conventional(0x46C);
    uint32_t ticks;
    std::memcpy(&ticks, count, 4);
    // 0x1800B0 ticks make a day: wrap and set the midnight flag at 0x470.
    if (++ticks >= 0x1800B0) {
        ticks = 0;
        count[4] = 1;
    }
    std::memcpy(count, &ticks, 4);
    m.pic().end_of_interrupt();
}

namespace {

// Set-1 make codes 0x00-0x39 to characters, plain and shifted.
constexpr char KEYS_PLAIN[] = "\0\x1b" "1234567890-=\b\tqwertyuiop[]\r\0asdfghjkl;'`\0\\zxcvbnm,./\0*\0 ";
constexpr char KEYS_SHIFT[] = "\0\x1b" "!@#$%^&*()_+\b\tQWERTYUIOP{}\r\0ASDFGHJKL:\"~\0|ZXCVBNM<>?\0*\0 ";
static_assert(sizeof KEYS_PLAIN == 0x3B && sizeof KEYS_SHIFT == 0x3B);

}  // namespace

void bios_keyboard_interrupt() {
    Machine& m = machine();
    PhysicalMemory& memory = m.memory();
    uint8_t code = port_in8(0x60);
    uint8_t* flags = memory.conventional(0x417);
    uint8_t make = code & 0x7F;
    bool release = (code & 0x80) != 0;
    uint8_t bit = make == 0x36 ? 0x01 : make == 0x2A ? 0x02 : make == 0x1D ? 0x04 : make == 0x38 ? 0x08 : 0;
    if (code == 0xE0 || code == 0xE1) {
        // extended prefixes: the next byte carries the key
    } else if (bit) {
        if (release) *flags &= uint8_t(~bit);
        else *flags |= bit;
    } else if (!release && make < 0x3A) {
        char c = (*flags & 0x03) ? KEYS_SHIFT[make] : KEYS_PLAIN[make];
        if ((*flags & 0x04) && c >= 'a' && c <= 'z') c = char(c - 'a' + 1);
        uint16_t key = uint16_t((make << 8) | uint8_t(c));
        uint16_t tail = bda_word(memory, 0x1C);
        uint16_t next = uint16_t(tail + 2);
        if (next >= bda_word(memory, 0x82)) next = bda_word(memory, 0x80);
        if (next != bda_word(memory, 0x1A)) {  // full: the key is dropped
            set_bda_word(memory, tail, key);
            set_bda_word(memory, 0x1C, next);
        }
    }
    m.pic().end_of_interrupt();
}

}  // namespace vintrel::pc
