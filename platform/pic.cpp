// The 8259 interrupt controller.
#include "platform/pic.h"

#include "platform/interrupts.h"
#include "platform/machine.h"

namespace vintrel::pc {

Pic::Pic(Machine& machine) : machine_(machine) {
    PortHandlers h;
    h.device = this;
    h.read8 = &Pic::read_port;
    h.write8 = &Pic::write_port;
    machine_.bus().map(0x20, 0x21, h);
}

// Scans from IRQ 0 down and stops at the first line in service or requested. With IRQ 4 in
// service, a request on IRQ 1 is returned, while one on IRQ 4 or 6 gives -1.
int Pic::deliverable() const {
    uint8_t requests = uint8_t(irr_ & ~imr_);
    for (int irq = 0; irq < 8; ++irq) {
        uint8_t bit = uint8_t(1u << irq);
        // Anything in service at this or a higher priority blocks the line.
        if (isr_ & bit) return -1;
        if (requests & bit) return irq;
    }
    return -1;
}

int Pic::acknowledge() {
    int irq = deliverable();
    if (irq < 0) return -1;
    // With the request bit cleared, a new edge on this line can be recorded while it is in
    // service; it waits for the EOI.
    irr_ &= uint8_t(~(1u << irq));
    isr_ |= uint8_t(1u << irq);
    return irq;
}

void Pic::end_of_interrupt() {
    for (int irq = 0; irq < 8; ++irq) {
        if (isr_ & (1u << irq)) {
            isr_ &= uint8_t(~(1u << irq));
            // Only the highest-priority line ends; an interrupted handler's lower line stays in
            // service until its own EOI.
            break;
        }
    }
    // A request held back by the one just ended may be taken now.
    if (deliverable() >= 0) machine_.interrupts().note_pending();
}

uint8_t Pic::read_port(void* self, uint16_t port) {
    auto* pic = static_cast<Pic*>(self);
    if (port == 0x21) return pic->imr_;
    return pic->read_isr_ ? pic->isr_ : pic->irr_;
}

void Pic::write_port(void* self, uint16_t port, uint8_t value) {
    auto* pic = static_cast<Pic*>(self);
    if (port == 0x20) pic->write_command(value);
    else pic->write_data(value);
}

void Pic::write_command(uint8_t value) {
    if (value & 0x10) {  // ICW1
        expect_icw3_ = !(value & 0x02);
        expect_icw4_ = (value & 0x01) != 0;
        // Holds the number of the ICW the next write to port 0x21 is taken as; 0 makes such writes
        // the mask again. After 0x11 it goes 2, 3, 4, 0.
        init_step_ = 2;
        imr_ = 0;
        isr_ = 0;
        irr_ = 0;
        read_isr_ = false;
        return;
    }
    if (value & 0x08) {  // OCW3
        // 0x0B selects ISR and 0x0A IRR; without bit 1 the earlier choice stands.
        if (value & 0x02) read_isr_ = (value & 0x01) != 0;
        return;
    }
    // OCW2
    switch (value & 0xE0) {
    case 0x20: end_of_interrupt(); break;  // non-specific EOI
    case 0x60:                             // specific EOI
        // Ends the named line whatever its priority: 0x64 ends IRQ 4.
        isr_ &= uint8_t(~(1u << (value & 7)));
        if (deliverable() >= 0) machine_.interrupts().note_pending();
        break;
    default: break;  // rotation commands: fixed priority kept
    }
}

void Pic::write_data(uint8_t value) {
    switch (init_step_) {
    case 2:
        base_ = uint8_t(value & 0xF8);
        init_step_ = expect_icw3_ ? 3 : (expect_icw4_ ? 4 : 0);
        return;
    case 3: init_step_ = expect_icw4_ ? 4 : 0; return;
    case 4: init_step_ = 0; return;
    default: {
        // True when a masked line is opened, as in 0xFF to 0xEF for IRQ 4; only that can free a
        // held request.
        bool unmasked = (imr_ & ~value) != 0;
        imr_ = value;
        if (unmasked && deliverable() >= 0) machine_.interrupts().note_pending();
        return;
    }
    }
}

}  // namespace vintrel::pc
