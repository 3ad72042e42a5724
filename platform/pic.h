// The 8259 interrupt controller (master, ports 0x20-0x21): request, in-service
// and mask registers, fixed priority (IRQ 0 highest), non-specific and
// specific EOI, IRR/ISR reads through OCW3, and the initialisation sequence.
// IRQ n goes to protected-mode vector base + n (8 + n after the BIOS set-up).
#pragma once

#include <cstdint>

namespace vintrel::pc {

class Machine;

class Pic {
public:
    explicit Pic(Machine& machine);

    // An edge on line `irq`: the request is held until acknowledged.
    void raise(int irq) { irr_ |= uint8_t(1u << (irq & 7)); }
    // Withdraws a request not yet acknowledged (level-triggered lines).
    void lower(int irq) { irr_ &= uint8_t(~(1u << (irq & 7))); }

    // The line the processor would take now (requested, unmasked and above
    // everything in service), or -1.
    int deliverable() const;
    // Moves the deliverable request into service and returns its line, or -1.
    int acknowledge();
    // Non-specific EOI: ends the highest-priority interrupt in service.
    void end_of_interrupt();

    uint8_t irr() const { return irr_; }
    uint8_t isr() const { return isr_; }
    uint8_t imr() const { return imr_; }
    void set_imr(uint8_t mask) { imr_ = mask; }
    int vector_base() const { return base_; }

private:
    static uint8_t read_port(void* self, uint16_t port);
    static void write_port(void* self, uint16_t port, uint8_t value);
    void write_command(uint8_t value);
    void write_data(uint8_t value);

    Machine& machine_;
    uint8_t irr_ = 0;
    uint8_t isr_ = 0;
    uint8_t imr_ = 0;
    uint8_t base_ = 8;
    bool read_isr_ = false;  // OCW3: port 0x20 reads ISR instead of IRR
    int init_step_ = 0;      // ICWs still expected after ICW1 (0: none)
    bool expect_icw3_ = false;
    bool expect_icw4_ = false;
};

}  // namespace vintrel::pc
