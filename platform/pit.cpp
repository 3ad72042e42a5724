// The 8254 interval timer, channel 0.
#include "platform/pit.h"

#include "platform/interrupts.h"
#include "platform/machine.h"
#include "platform/pic.h"

namespace vintrel::pc {

Pit::Pit(Machine& machine) : machine_(machine) {
    PortHandlers h;
    h.device = this;
    h.read8 = &Pit::read_port;
    h.write8 = &Pit::write_port;
    machine_.bus().map(0x40, 0x43, h);
    source_ = machine_.clock().add_event_source();
    machine_.interrupts().add_poller(this, &Pit::poll_device);
    publish();
}

uint16_t Pit::count(uint64_t now) const {
    if (!counting_) return frozen_;
    uint64_t elapsed = now - t0_;
    if (mode_ == 2 || mode_ == 3) return uint16_t(reload_ - elapsed % reload_);
    return uint16_t(reload_ - elapsed);
}

void Pit::poll(uint64_t now) {
    if (next_edge_ == NEVER) return;
    if (now < next_edge_) {
        // The clock thread takes an event off the schedule when it signals
        // it; a thread whose clock runs a little ahead of ours (a browser's
        // workers) can do that before the edge is due here: put it back.
        if (machine_.clock().due(source_) != next_edge_) publish();
        return;
    }
    machine_.pic().raise(0);
    if (mode_ == 2 || mode_ == 3) {
        // Edges missed while nobody looked merge into the one request.
        uint64_t periods = (now - t0_) / reload_ + 1;
        next_edge_ = t0_ + periods * reload_;
    } else {
        next_edge_ = NEVER;  // mode 0: one edge per count loaded
    }
    publish();
}

void Pit::publish() { machine_.clock().set_due(source_, next_edge_); }

void Pit::start(uint64_t now) {
    t0_ = now;
    counting_ = true;
    next_edge_ = now + reload_;
    publish();
}

uint8_t Pit::read_port(void* self, uint16_t port) {
    auto* pit = static_cast<Pit*>(self);
    if (port == 0x40) return pit->read_data();
    return 0xFF;
}

void Pit::write_port(void* self, uint16_t port, uint8_t value) {
    auto* pit = static_cast<Pit*>(self);
    pit->machine_.interrupts().arm();
    if (port == 0x43) pit->write_control(value);
    else if (port == 0x40) pit->write_data(value);
}

uint8_t Pit::read_data() {
    uint16_t value = latched_ ? latch_ : count(machine_.clock().now());
    uint8_t byte;
    switch (access_) {
    case 1: byte = uint8_t(value); latched_ = false; break;
    case 2: byte = uint8_t(value >> 8); latched_ = false; break;
    default:
        byte = read_high_next_ ? uint8_t(value >> 8) : uint8_t(value);
        if (read_high_next_) latched_ = false;  // the latch holds until both bytes are read
        read_high_next_ = !read_high_next_;
        break;
    }
    return byte;
}

void Pit::write_control(uint8_t value) {
    if ((value >> 6) != 0) return;  // channels 1, 2 and read-back: not modelled
    int access = (value >> 4) & 3;
    if (access == 0) {  // counter latch: a second latch before reading is ignored
        if (!latched_) {
            latch_ = count(machine_.clock().now());
            latched_ = true;
            read_high_next_ = false;
        }
        return;
    }
    int mode = (value >> 1) & 7;
    if (mode >= 6) mode -= 4;
    // A control word stops the counter until its new count arrives; in mode 0
    // the output drops, so no edge is due.
    frozen_ = count(machine_.clock().now());
    counting_ = false;
    mode_ = mode;
    access_ = access;
    write_high_next_ = false;
    read_high_next_ = false;
    latched_ = false;
    next_edge_ = NEVER;
    publish();
}

void Pit::write_data(uint8_t value) {
    uint64_t now = machine_.clock().now();
    uint16_t n;
    switch (access_) {
    case 1: n = value; break;
    case 2: n = uint16_t(value << 8); break;
    default:
        if (!write_high_next_) {
            pending_count_ = value;
            write_high_next_ = true;
            // Writing the first byte stops a mode 0 count.
            if (mode_ != 2 && mode_ != 3) {
                frozen_ = count(now);
                counting_ = false;
                next_edge_ = NEVER;
                publish();
            }
            return;
        }
        n = uint16_t(pending_count_ | (value << 8));
        write_high_next_ = false;
        break;
    }
    reload_ = n ? n : 65536;
    // The library always writes a control word first, so a new count starts
    // counting at once in every mode.
    start(now);
}

}  // namespace vintrel::pc
