// The built-in font: its record, the rows that are fixed by design, and the
// sanity of every other glyph.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "vintrel/font.h"

namespace vintrel {
namespace {

const uint8_t* glyph_of(int code) {
    return static_cast<const uint8_t*>(font_builtin.glyph_data) + font_glyph_index(uint8_t(code)) * 8;
}

std::array<uint8_t, 8> rows_of(int code) {
    std::array<uint8_t, 8> rows;
    for (int r = 0; r < 8; ++r) rows[r] = glyph_of(code)[r];
    return rows;
}

TEST(FontBuiltin, IsTheCurrentEightRowFont) {
    EXPECT_EQ(font_builtin.glyph_rows, 8);
    EXPECT_EQ(text_font, &font_builtin);
    EXPECT_EQ(text_background, 0);
}

TEST(FontBuiltin, FixedRows) {
    using Rows = std::array<uint8_t, 8>;
    struct Case {
        int code;
        Rows rows;
    };
    const Case cases[] = {
        {32, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {'0', {0x7C, 0xCE, 0xDE, 0xF6, 0xE6, 0xC6, 0x7C, 0x00}},
        {'A', {0x30, 0x78, 0xCC, 0xCC, 0xFC, 0xCC, 0xCC, 0x00}},
        {'g', {0x00, 0x00, 0x76, 0xCC, 0xCC, 0x7C, 0x0C, 0xF8}},
        {161, {0x18, 0x18, 0x00, 0x18, 0x18, 0x18, 0x18, 0x00}},
    };
    for (const Case& c : cases) EXPECT_EQ(rows_of(c.code), c.rows) << "code " << c.code;
    const Rows house = {0x00, 0x10, 0x38, 0x6C, 0xC6, 0xC6, 0xFE, 0x00};
    for (int code = 127; code <= 160; ++code) EXPECT_EQ(rows_of(code), house) << "code " << code;
}

// Every printable glyph has ink, and no two printable codes share a shape:
// catches a glyph left blank or pasted twice.
TEST(FontBuiltin, EveryPrintableGlyphIsDistinct) {
    auto printable = [](int code) { return (code > 32 && code < 127) || (code > 160 && code != 173); };
    for (int a = 33; a < 256; ++a) {
        if (!printable(a)) continue;
        std::array<uint8_t, 8> rows = rows_of(a);
        EXPECT_NE(rows, (std::array<uint8_t, 8>{})) << "code " << a << " is blank";
        for (int b = a + 1; b < 256; ++b) {
            if (!printable(b)) continue;
            EXPECT_NE(rows, rows_of(b)) << "codes " << a << " and " << b;
        }
    }
    // The soft hyphen is a visible short dash, unlike the space.
    EXPECT_NE(rows_of(173), rows_of(32));
}

}  // namespace
}  // namespace vintrel
