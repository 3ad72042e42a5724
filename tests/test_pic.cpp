// The simulated 8259: priority, masking, in-service blocking, EOI, register
// reads, and the BIOS handlers behind vectors 8 and 9.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/interrupts.h"
#include "platform/pic.h"
#include "support/fresh_machine.h"
#include "vintrel/platform.h"

using namespace vintrel;
using vintrel::test::FreshMachine;

namespace {

std::vector<int> taken;
// While false, the handlers leave their interrupt in service, which lets a test look at blocking
// and send the EOI itself.
bool acknowledge = true;

// An interrupt entry takes no arguments, so each line gets its own instance with the number built
// in.
template <int Irq>
void recorder() {
    // Recorded before the EOI, because the EOI can let the next pending interrupt in at once and
    // the order in `taken` would turn round.
    taken.push_back(Irq);
    if (acknowledge) port_out8(0x20, 0x20);
}

void hook(int irq, InterruptEntry entry) {
    dpmi_set_pm_vector(8 + irq, FarPtr{platform_code_selector(), reinterpret_cast<uintptr_t>(entry)});
}

// 0x0A selects the request register and 0x0B the in-service register for the next read of port
// 0x20.
uint8_t read_register(uint8_t ocw3) {
    port_out8(0x20, ocw3);
    return port_in8(0x20);
}

class PicTest : public ::testing::Test {
protected:
    void SetUp() override {
        taken.clear();
        acknowledge = true;
        // Keep the timer quiet: mode 0 with a count far away.
        port_out8(0x43, 0x30);
        // A count of 0 stands for 65536, the longest the counter can do.
        port_out8(0x40, 0);
        port_out8(0x40, 0);
        hook(0, recorder<0>);
        hook(1, recorder<1>);
        hook(3, recorder<3>);
    }
    FreshMachine m;
};

}  // namespace

TEST_F(PicTest, HigherPriorityFirstAndMaskedLinesWait) {
    // Raised in reverse order of priority and held back until enable(), so the order of delivery
    // can come only from the controller.
    disable();
    m->pic().raise(3);
    m->pic().raise(1);
    m->pic().raise(0);
    port_out8(0x21, 0x02);  // mask IRQ 1
    enable();
    EXPECT_EQ(taken, (std::vector<int>{0, 3}));
    EXPECT_EQ(read_register(0x0A), 0x02) << "IRQ 1 still requested";
    // The port write that unmasks IRQ 1 is enough to deliver it; no call to service() is needed.
    port_out8(0x21, 0x00);
    EXPECT_EQ(taken, (std::vector<int>{0, 3, 1}));
    EXPECT_EQ(read_register(0x0A), 0x00);
}

TEST_F(PicTest, UnacknowledgedInterruptBlocksItsLineAndLowerOnes) {
    acknowledge = false;
    m->pic().raise(1);
    m->interrupts().service();
    EXPECT_EQ(taken, (std::vector<int>{1}));
    EXPECT_EQ(read_register(0x0B), 0x02) << "IRQ 1 in service";

    // IRQ 1 can be requested again while it is in service; the request waits and is taken after
    // the EOI.
    m->pic().raise(1);
    m->pic().raise(3);
    m->interrupts().service();
    EXPECT_EQ(taken.size(), 1u) << "same and lower priority wait for the EOI";
    m->pic().raise(0);
    m->interrupts().service();
    EXPECT_EQ(taken, (std::vector<int>{1, 0})) << "a higher line still gets through";

    // Non-specific EOI ends the highest in service: IRQ 0, then IRQ 1.
    acknowledge = true;
    EXPECT_EQ(read_register(0x0B), 0x03);
    port_out8(0x20, 0x20);
    EXPECT_EQ(read_register(0x0B), 0x02);
    // The first EOI ended IRQ 0 but IRQ 1 still blocked the rest. This one frees it, and the
    // waiting 1 and 3 run in turn, each acknowledging itself.
    port_out8(0x20, 0x20);
    EXPECT_EQ(taken, (std::vector<int>{1, 0, 1, 3}));
    EXPECT_EQ(read_register(0x0B), 0x00);
}

TEST_F(PicTest, SpecificEoiAndInitialisationSequence) {
    acknowledge = false;
    m->pic().raise(1);
    m->pic().raise(3);
    m->interrupts().service();
    // 0x60 plus the line number. Ending IRQ 1 lets IRQ 3 in, which stays in service as bit 3,
    // 0x08.
    port_out8(0x20, 0x61);  // specific EOI for IRQ 1
    EXPECT_EQ(taken, (std::vector<int>{1, 3}));
    EXPECT_EQ(read_register(0x0B), 0x08);

    // ICW1..ICW4 move the vector base; the mask is cleared.
    port_out8(0x21, 0xFF);
    // After this write the next three writes to port 0x21 are taken as initialisation words, not
    // as masks. The 0xFF written before makes the cleared mask visible.
    port_out8(0x20, 0x11);
    port_out8(0x21, 0x50);
    port_out8(0x21, 0x04);
    port_out8(0x21, 0x01);
    EXPECT_EQ(m->pic().vector_base(), 0x50);
    EXPECT_EQ(port_in8(0x21), 0x00);
}

TEST(BiosHandlers, TimeOfDayCountsEveryBiosTick) {
    FreshMachine m;
    uint32_t ticks = 0;
    m->interrupts().run_for(65536 * 5 + 100);
    std::memcpy(&ticks, platform_conventional(0x46C), 4);
    EXPECT_EQ(ticks, 5u);
    EXPECT_EQ(m->pic().isr(), 0) << "the BIOS acknowledged each one";
    EXPECT_EQ(m->interrupts().delivered(0), 5u);

    // Midnight: the count wraps and the flag at 0x470 is set.
    uint32_t before_midnight = 0x1800AF;
    std::memcpy(platform_conventional(0x46C), &before_midnight, 4);
    m->interrupts().run_for(65536);
    std::memcpy(&ticks, platform_conventional(0x46C), 4);
    EXPECT_EQ(ticks, 0u);
    EXPECT_EQ(*platform_conventional(0x470), 1);
}

namespace {

struct ScancodeSource {
    std::vector<uint8_t> bytes;
    size_t next = 0;
    static uint8_t read(void* self, uint16_t) {
        auto* s = static_cast<ScancodeSource*>(self);
        // Each read hands out one byte, so every interrupt must read the port exactly once to stay
        // in step.
        return s->next < s->bytes.size() ? s->bytes[s->next++] : 0xFF;
    }
};

uint16_t bda_word(int offset) {
    uint16_t v;
    std::memcpy(&v, platform_conventional(0x400 + offset), 2);
    return v;
}

}  // namespace

TEST(BiosHandlers, KeyboardBufferGetsKeysWithShiftState) {
    FreshMachine m;
    // The codes are A down, A up, left Shift down, A down, left Shift up and Enter down.
    ScancodeSource source{{0x1E, 0x9E, 0x2A, 0x1E, 0xAA, 0x1C}};
    m->bus().map(0x60, 0x60, pc::PortHandlers{&source, &ScancodeSource::read, nullptr});
    for (size_t i = 0; i < source.bytes.size(); ++i) {
        m->pic().raise(1);
        m->interrupts().service();
    }
    EXPECT_EQ(m->pic().isr(), 0);
    const uint16_t expected[] = {0x1E61, 0x1E41, 0x1C0D};  // 'a', shifted 'A', Enter
    // The words at 0x1A and 0x1C are the buffer's head and tail. Three keys of two bytes make 6;
    // releases and the Shift key add nothing.
    ASSERT_EQ(bda_word(0x1C) - bda_word(0x1A), 6);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(platform_console_read_key(), expected[i]) << i;
    }
    EXPECT_EQ(*platform_conventional(0x417) & 0x03, 0) << "shift released";
}
