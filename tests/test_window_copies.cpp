// Windows onto video memory kept as copies (the browser build's bank
// windows): what is drawn through a window reaches video memory at a store
// or bank switch, device writes reach the window at a load, and neither side
// loses the other's bytes at the synchronisation points.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/window_copies.h"

using vintrel::pc::WindowCopies;

namespace {

constexpr uint32_t BYTES = WindowCopies::BYTES;
constexpr uint32_t VRAM = 4 * BYTES;

// Video memory whose bank b is filled with 0x10 + b, and two windows'
// memory.
struct Copies {
    std::vector<uint8_t> vram = std::vector<uint8_t>(VRAM + BYTES);
    std::vector<uint8_t> a = std::vector<uint8_t>(BYTES, 0xEE);
    std::vector<uint8_t> b = std::vector<uint8_t>(BYTES, 0xEE);
    WindowCopies copies{vram.data(), VRAM};
    Copies() {
        for (uint32_t bank = 0; bank < VRAM / BYTES; ++bank)
            std::memset(vram.data() + bank * BYTES, int(0x10 + bank), BYTES);
    }
    uint8_t at(uint32_t offset) const { return vram[offset]; }
};

TEST(WindowCopies, ShowingABankCopiesItIntoTheWindow) {
    Copies c;
    ASSERT_TRUE(c.copies.show(0, c.a.data(), 2 * BYTES, true));
    EXPECT_EQ(c.a[0], 0x12);
    EXPECT_EQ(c.a[BYTES - 1], 0x12);
    EXPECT_EQ(c.copies.offset(0), 2 * BYTES);
}

TEST(WindowCopies, ABankSwitchWritesTheOldBankBackBeforeShowingTheNew) {
    Copies c;
    ASSERT_TRUE(c.copies.show(0, c.a.data(), 0, true));
    c.a[5] = 0xAB;
    ASSERT_TRUE(c.copies.show(0, c.a.data(), BYTES, true));
    EXPECT_EQ(c.at(5), 0xAB);
    EXPECT_EQ(c.a[5], 0x11);  // the new bank, not the old byte
    c.a[7] = 0xCD;
    c.copies.store();
    EXPECT_EQ(c.at(BYTES + 7), 0xCD);
    EXPECT_EQ(c.at(7), 0x10);
}

TEST(WindowCopies, DeviceWritesBetweenStoreAndLoadSurviveTheNextStore) {
    Copies c;
    ASSERT_TRUE(c.copies.show(0, c.a.data(), 0, true));
    c.a[1] = 0x77;
    // What a device (a mode-set clear, the accelerator) does to video memory.
    c.copies.store();
    std::memset(c.vram.data(), 0, BYTES);
    c.copies.load();
    EXPECT_EQ(c.a[1], 0x00);
    c.copies.store();
    EXPECT_EQ(c.at(1), 0x00);
}

TEST(WindowCopies, OnlyBytesWrittenThroughTheWindowGoBack) {
    Copies c;
    ASSERT_TRUE(c.copies.show(0, c.a.data(), 0, true));
    // Drawn meanwhile through the linear frame buffer, beside a byte drawn
    // through the window.
    c.vram[100] = 0xB1;
    c.a[101] = 0xA1;
    c.copies.store();
    EXPECT_EQ(c.at(100), 0xB1);
    EXPECT_EQ(c.at(101), 0xA1);
    // Stored bytes are not stored again over later frame buffer writes.
    c.vram[101] = 0xB2;
    c.copies.store();
    EXPECT_EQ(c.at(101), 0xB2);
}

TEST(WindowCopies, AReadOnlyWindowNeverWritesVideoMemory) {
    Copies c;
    ASSERT_TRUE(c.copies.show(0, c.a.data(), BYTES, false));
    c.a[3] = 0x99;
    c.copies.store();
    ASSERT_TRUE(c.copies.show(0, c.a.data(), 0, false));
    EXPECT_EQ(c.at(BYTES + 3), 0x11);
}

TEST(WindowCopies, TheSecondWindowsBytesWinWhereBothShowTheSameBank) {
    Copies c;
    ASSERT_TRUE(c.copies.show(0, c.a.data(), BYTES, true));
    ASSERT_TRUE(c.copies.show(1, c.b.data(), BYTES, true));
    c.a[9] = 0x01;
    c.b[9] = 0x02;
    c.a[10] = 0x03;  // written through one window only: kept
    c.copies.store();
    EXPECT_EQ(c.at(BYTES + 9), 0x02);
    EXPECT_EQ(c.at(BYTES + 10), 0x03);
    c.copies.load();
    EXPECT_EQ(c.a[9], 0x02);  // both windows see it again after a load
}

TEST(WindowCopies, OffsetsOutsideVideoMemoryOrBetweenGranulesAreRefused) {
    struct Case {
        const char* name;
        uint32_t offset;
    };
    const Case cases[] = {
        {"past the end", VRAM},
        {"far past the end", 0xFFFFF000u},
        {"between granules", WindowCopies::GRANULE / 2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Copies c;
        ASSERT_TRUE(c.copies.show(0, c.a.data(), BYTES, true));
        c.a[0] = 0x55;
        EXPECT_FALSE(c.copies.show(0, c.a.data(), k.offset, true));
        // Still the old bank, its byte not yet written back.
        EXPECT_EQ(c.copies.offset(0), BYTES);
        EXPECT_EQ(c.a[0], 0x55);
        EXPECT_EQ(c.at(BYTES), 0x11);
    }
}

TEST(WindowCopies, AWindowNearTheEndIsWhole) {
    Copies c;
    const uint32_t last = VRAM - WindowCopies::GRANULE;
    ASSERT_TRUE(c.copies.show(0, c.a.data(), last, true));
    c.a[BYTES - 1] = 0x42;
    c.copies.store();
    EXPECT_EQ(c.vram[last + BYTES - 1], 0x42);  // in the spare memory past the end
}

TEST(WindowCopies, AHiddenWindowIsWrittenBackOnceAndThenLeftAlone) {
    Copies c;
    ASSERT_TRUE(c.copies.show(0, c.a.data(), 0, true));
    c.a[2] = 0x66;
    c.copies.hide(0);
    EXPECT_FALSE(c.copies.shown(0));
    EXPECT_EQ(c.at(2), 0x66);
    // Its memory is the caller's now (a shadow of unchained modes).
    c.a[2] = 0x33;
    c.copies.store();
    c.copies.load();
    EXPECT_EQ(c.at(2), 0x66);
    EXPECT_EQ(c.a[2], 0x33);
}

TEST(WindowCopies, StoresFromAnotherThreadNeverCarryOneBankIntoAnother) {
    // The page's frame publisher stores while the program switches banks.
    Copies c;
    ASSERT_TRUE(c.copies.show(0, c.a.data(), 0, true));
    std::atomic<bool> done{false};
    std::thread publisher([&] {
        while (!done.load()) c.copies.store();
    });
    for (int i = 0; i < 20000; ++i) ASSERT_TRUE(c.copies.show(0, c.a.data(), uint32_t(i % 2) * BYTES, true));
    done.store(true);
    publisher.join();
    for (uint32_t bank = 0; bank < 2; ++bank)
        for (uint32_t o = 0; o < BYTES; ++o)
            ASSERT_EQ(c.at(bank * BYTES + o), 0x10 + bank) << "bank " << bank << " byte " << o;
}

}  // namespace
