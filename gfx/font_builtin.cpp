// The built-in 8x8 font: ASCII in 32..126, one placeholder glyph for 127..160
// and Latin-1 in 161..255. Each glyph is drawn below as eight rows of bit-art,
// top row first, 'X' for a set pixel; the bytes (bit 7 leftmost) are built
// from it at compile time, and any malformed row or gap in the codes stops
// the build.
#include <array>
#include <cstdint>

#include "vintrel/font.h"

namespace vintrel {

namespace {

struct GlyphArt {
    int first;         // the codes first..last share this glyph
    int last;
    const char* rows;  // 8 rows of 8 characters, '.' or 'X'
};

// clang-format off
constexpr GlyphArt kArt[] = {
    // 32 space
    {32, 32,
     "........"
     "........"
     "........"
     "........"
     "........"
     "........"
     "........"
     "........"},
    // 33 !
    {33, 33,
     "..XX...."
     ".XXXX..."
     ".XXXX..."
     "..XX...."
     "..XX...."
     "........"
     "..XX...."
     "........"},
    // 34 "
    {34, 34,
     ".XX.XX.."
     ".XX.XX.."
     ".XX.XX.."
     "........"
     "........"
     "........"
     "........"
     "........"},
    // 35 #
    {35, 35,
     ".XX.XX.."
     ".XX.XX.."
     "XXXXXXX."
     ".XX.XX.."
     "XXXXXXX."
     ".XX.XX.."
     ".XX.XX.."
     "........"},
    // 36 $
    {36, 36,
     "..XX...."
     ".XXXXX.."
     "XX......"
     ".XXXX..."
     "....XX.."
     "XXXXX..."
     "..XX...."
     "........"},
    // 37 %
    {37, 37,
     "........"
     "XX...XX."
     "XX..XX.."
     "...XX..."
     "..XX...."
     ".XX..XX."
     "XX...XX."
     "........"},
    // 38 &
    {38, 38,
     "..XXX..."
     ".XX.XX.."
     "..XXX..."
     ".XXX.XX."
     "XX.XXX.."
     "XX..XX.."
     ".XXX.XX."
     "........"},
    // 39 '
    {39, 39,
     ".XX....."
     ".XX....."
     "XX......"
     "........"
     "........"
     "........"
     "........"
     "........"},
    // 40 (
    {40, 40,
     "...XX..."
     "..XX...."
     ".XX....."
     ".XX....."
     ".XX....."
     "..XX...."
     "...XX..."
     "........"},
    // 41 )
    {41, 41,
     ".XX....."
     "..XX...."
     "...XX..."
     "...XX..."
     "...XX..."
     "..XX...."
     ".XX....."
     "........"},
    // 42 *
    {42, 42,
     "........"
     ".XX..XX."
     "..XXXX.."
     "XXXXXXXX"
     "..XXXX.."
     ".XX..XX."
     "........"
     "........"},
    // 43 +
    {43, 43,
     "........"
     "..XX...."
     "..XX...."
     "XXXXXX.."
     "..XX...."
     "..XX...."
     "........"
     "........"},
    // 44 ,
    {44, 44,
     "........"
     "........"
     "........"
     "........"
     "........"
     "..XX...."
     "..XX...."
     ".XX....."},
    // 45 -
    {45, 45,
     "........"
     "........"
     "........"
     "XXXXXX.."
     "........"
     "........"
     "........"
     "........"},
    // 46 .
    {46, 46,
     "........"
     "........"
     "........"
     "........"
     "........"
     "..XX...."
     "..XX...."
     "........"},
    // 47 /
    {47, 47,
     ".....XX."
     "....XX.."
     "...XX..."
     "..XX...."
     ".XX....."
     "XX......"
     "X......."
     "........"},
    // 48 0
    {48, 48,
     ".XXXXX.."
     "XX..XXX."
     "XX.XXXX."
     "XXXX.XX."
     "XXX..XX."
     "XX...XX."
     ".XXXXX.."
     "........"},
    // 49 1
    {49, 49,
     "..XX...."
     ".XXX...."
     "..XX...."
     "..XX...."
     "..XX...."
     "..XX...."
     "XXXXXX.."
     "........"},
    // 50 2
    {50, 50,
     ".XXXX..."
     "XX..XX.."
     "....XX.."
     "..XXX..."
     ".XX....."
     "XX..XX.."
     "XXXXXX.."
     "........"},
    // 51 3
    {51, 51,
     ".XXXX..."
     "XX..XX.."
     "....XX.."
     "..XXX..."
     "....XX.."
     "XX..XX.."
     ".XXXX..."
     "........"},
    // 52 4
    {52, 52,
     "...XXX.."
     "..XXXX.."
     ".XX.XX.."
     "XX..XX.."
     "XXXXXXX."
     "....XX.."
     "...XXXX."
     "........"},
    // 53 5
    {53, 53,
     "XXXXXX.."
     "XX......"
     "XXXXX..."
     "....XX.."
     "....XX.."
     "XX..XX.."
     ".XXXX..."
     "........"},
    // 54 6
    {54, 54,
     "..XXX..."
     ".XX....."
     "XX......"
     "XXXXX..."
     "XX..XX.."
     "XX..XX.."
     ".XXXX..."
     "........"},
    // 55 7
    {55, 55,
     "XXXXXX.."
     "XX..XX.."
     "....XX.."
     "...XX..."
     "..XX...."
     "..XX...."
     "..XX...."
     "........"},
    // 56 8
    {56, 56,
     ".XXXX..."
     "XX..XX.."
     "XX..XX.."
     ".XXXX..."
     "XX..XX.."
     "XX..XX.."
     ".XXXX..."
     "........"},
    // 57 9
    {57, 57,
     ".XXXX..."
     "XX..XX.."
     "XX..XX.."
     ".XXXXX.."
     "....XX.."
     "...XX..."
     ".XXX...."
     "........"},
    // 58 :
    {58, 58,
     "........"
     "..XX...."
     "..XX...."
     "........"
     "........"
     "..XX...."
     "..XX...."
     "........"},
    // 59 ;
    {59, 59,
     "........"
     "..XX...."
     "..XX...."
     "........"
     "........"
     "..XX...."
     "..XX...."
     ".XX....."},
    // 60 <
    {60, 60,
     "...XX..."
     "..XX...."
     ".XX....."
     "XX......"
     ".XX....."
     "..XX...."
     "...XX..."
     "........"},
    // 61 =
    {61, 61,
     "........"
     "........"
     "XXXXXX.."
     "........"
     "........"
     "XXXXXX.."
     "........"
     "........"},
    // 62 >
    {62, 62,
     ".XX....."
     "..XX...."
     "...XX..."
     "....XX.."
     "...XX..."
     "..XX...."
     ".XX....."
     "........"},
    // 63 ?
    {63, 63,
     ".XXXX..."
     "XX..XX.."
     "....XX.."
     "...XX..."
     "..XX...."
     "........"
     "..XX...."
     "........"},
    // 64 @
    {64, 64,
     ".XXXXX.."
     "XX...XX."
     "XX.XXXX."
     "XX.XXXX."
     "XX.XXXX."
     "XX......"
     ".XXXX..."
     "........"},
    // 65 A
    {65, 65,
     "..XX...."
     ".XXXX..."
     "XX..XX.."
     "XX..XX.."
     "XXXXXX.."
     "XX..XX.."
     "XX..XX.."
     "........"},
    // 66 B
    {66, 66,
     "XXXXXX.."
     ".XX..XX."
     ".XX..XX."
     ".XXXXX.."
     ".XX..XX."
     ".XX..XX."
     "XXXXXX.."
     "........"},
    // 67 C
    {67, 67,
     "..XXXX.."
     ".XX..XX."
     "XX......"
     "XX......"
     "XX......"
     ".XX..XX."
     "..XXXX.."
     "........"},
    // 68 D
    {68, 68,
     "XXXXX..."
     ".XX.XX.."
     ".XX..XX."
     ".XX..XX."
     ".XX..XX."
     ".XX.XX.."
     "XXXXX..."
     "........"},
    // 69 E
    {69, 69,
     "XXXXXXX."
     ".XX...X."
     ".XX.X..."
     ".XXXX..."
     ".XX.X..."
     ".XX...X."
     "XXXXXXX."
     "........"},
    // 70 F
    {70, 70,
     "XXXXXXX."
     ".XX...X."
     ".XX.X..."
     ".XXXX..."
     ".XX.X..."
     ".XX....."
     "XXXX...."
     "........"},
    // 71 G
    {71, 71,
     "..XXXX.."
     ".XX..XX."
     "XX......"
     "XX......"
     "XX..XXX."
     ".XX..XX."
     "..XXXXX."
     "........"},
    // 72 H
    {72, 72,
     "XX..XX.."
     "XX..XX.."
     "XX..XX.."
     "XXXXXX.."
     "XX..XX.."
     "XX..XX.."
     "XX..XX.."
     "........"},
    // 73 I
    {73, 73,
     ".XXXX..."
     "..XX...."
     "..XX...."
     "..XX...."
     "..XX...."
     "..XX...."
     ".XXXX..."
     "........"},
    // 74 J
    {74, 74,
     "...XXXX."
     "....XX.."
     "....XX.."
     "....XX.."
     "XX..XX.."
     "XX..XX.."
     ".XXXX..."
     "........"},
    // 75 K
    {75, 75,
     "XXX..XX."
     ".XX..XX."
     ".XX.XX.."
     ".XXXX..."
     ".XX.XX.."
     ".XX..XX."
     "XXX..XX."
     "........"},
    // 76 L
    {76, 76,
     "XXXX...."
     ".XX....."
     ".XX....."
     ".XX....."
     ".XX...X."
     ".XX..XX."
     "XXXXXXX."
     "........"},
    // 77 M
    {77, 77,
     "XX...XX."
     "XXX.XXX."
     "XXXXXXX."
     "XXXXXXX."
     "XX.X.XX."
     "XX...XX."
     "XX...XX."
     "........"},
    // 78 N
    {78, 78,
     "XX...XX."
     "XXX..XX."
     "XXXX.XX."
     "XX.XXXX."
     "XX..XXX."
     "XX...XX."
     "XX...XX."
     "........"},
    // 79 O
    {79, 79,
     "..XXX..."
     ".XX.XX.."
     "XX...XX."
     "XX...XX."
     "XX...XX."
     ".XX.XX.."
     "..XXX..."
     "........"},
    // 80 P
    {80, 80,
     "XXXXXX.."
     ".XX..XX."
     ".XX..XX."
     ".XXXXX.."
     ".XX....."
     ".XX....."
     "XXXX...."
     "........"},
    // 81 Q
    {81, 81,
     ".XXXX..."
     "XX..XX.."
     "XX..XX.."
     "XX..XX.."
     "XX.XXX.."
     ".XXXX..."
     "...XXX.."
     "........"},
    // 82 R
    {82, 82,
     "XXXXXX.."
     ".XX..XX."
     ".XX..XX."
     ".XXXXX.."
     ".XX.XX.."
     ".XX..XX."
     "XXX..XX."
     "........"},
    // 83 S
    {83, 83,
     ".XXXX..."
     "XX..XX.."
     "XXX....."
     ".XXX...."
     "...XXX.."
     "XX..XX.."
     ".XXXX..."
     "........"},
    // 84 T
    {84, 84,
     "XXXXXX.."
     "X.XX.X.."
     "..XX...."
     "..XX...."
     "..XX...."
     "..XX...."
     ".XXXX..."
     "........"},
    // 85 U
    {85, 85,
     "XX..XX.."
     "XX..XX.."
     "XX..XX.."
     "XX..XX.."
     "XX..XX.."
     "XX..XX.."
     "XXXXXX.."
     "........"},
    // 86 V
    {86, 86,
     "XX..XX.."
     "XX..XX.."
     "XX..XX.."
     "XX..XX.."
     "XX..XX.."
     ".XXXX..."
     "..XX...."
     "........"},
    // 87 W
    {87, 87,
     "XX...XX."
     "XX...XX."
     "XX...XX."
     "XX.X.XX."
     "XXXXXXX."
     "XXX.XXX."
     "XX...XX."
     "........"},
    // 88 X
    {88, 88,
     "XX...XX."
     "XX...XX."
     ".XX.XX.."
     "..XXX..."
     ".XX.XX.."
     "XX...XX."
     "XX...XX."
     "........"},
    // 89 Y
    {89, 89,
     "XX..XX.."
     "XX..XX.."
     "XX..XX.."
     ".XXXX..."
     "..XX...."
     "..XX...."
     ".XXXX..."
     "........"},
    // 90 Z
    {90, 90,
     "XXXXXXX."
     "XX...XX."
     "X...XX.."
     "...XX..."
     "..XX..X."
     ".XX..XX."
     "XXXXXXX."
     "........"},
    // 91 [
    {91, 91,
     ".XXXX..."
     ".XX....."
     ".XX....."
     ".XX....."
     ".XX....."
     ".XX....."
     ".XXXX..."
     "........"},
    // 92 backslash
    {92, 92,
     "XX......"
     ".XX....."
     "..XX...."
     "...XX..."
     "....XX.."
     ".....XX."
     "......X."
     "........"},
    // 93 ]
    {93, 93,
     ".XXXX..."
     "...XX..."
     "...XX..."
     "...XX..."
     "...XX..."
     "...XX..."
     ".XXXX..."
     "........"},
    // 94 ^
    {94, 94,
     "...X...."
     "..XXX..."
     ".XX.XX.."
     "XX...XX."
     "........"
     "........"
     "........"
     "........"},
    // 95 _
    {95, 95,
     "........"
     "........"
     "........"
     "........"
     "........"
     "........"
     "........"
     "XXXXXXXX"},
    // 96 `
    {96, 96,
     "..XX...."
     "..XX...."
     "...XX..."
     "........"
     "........"
     "........"
     "........"
     "........"},
    // 97 a
    {97, 97,
     "........"
     "........"
     ".XXXX..."
     "....XX.."
     ".XXXXX.."
     "XX..XX.."
     ".XXX.XX."
     "........"},
    // 98 b
    {98, 98,
     "XXX....."
     ".XX....."
     ".XX....."
     ".XXXXX.."
     ".XX..XX."
     ".XX..XX."
     "XX.XXX.."
     "........"},
    // 99 c
    {99, 99,
     "........"
     "........"
     ".XXXX..."
     "XX..XX.."
     "XX......"
     "XX..XX.."
     ".XXXX..."
     "........"},
    // 100 d
    {100, 100,
     "...XXX.."
     "....XX.."
     "....XX.."
     ".XXXXX.."
     "XX..XX.."
     "XX..XX.."
     ".XXX.XX."
     "........"},
    // 101 e
    {101, 101,
     "........"
     "........"
     ".XXXX..."
     "XX..XX.."
     "XXXXXX.."
     "XX......"
     ".XXXX..."
     "........"},
    // 102 f
    {102, 102,
     "..XXX..."
     ".XX.XX.."
     ".XX....."
     "XXXX...."
     ".XX....."
     ".XX....."
     "XXXX...."
     "........"},
    // 103 g
    {103, 103,
     "........"
     "........"
     ".XXX.XX."
     "XX..XX.."
     "XX..XX.."
     ".XXXXX.."
     "....XX.."
     "XXXXX..."},
    // 104 h
    {104, 104,
     "XXX....."
     ".XX....."
     ".XX.XX.."
     ".XXX.XX."
     ".XX..XX."
     ".XX..XX."
     "XXX..XX."
     "........"},
    // 105 i
    {105, 105,
     "..XX...."
     "........"
     ".XXX...."
     "..XX...."
     "..XX...."
     "..XX...."
     ".XXXX..."
     "........"},
    // 106 j
    {106, 106,
     "....XX.."
     "........"
     "....XX.."
     "....XX.."
     "....XX.."
     "XX..XX.."
     "XX..XX.."
     ".XXXX..."},
    // 107 k
    {107, 107,
     "XXX....."
     ".XX....."
     ".XX..XX."
     ".XX.XX.."
     ".XXXX..."
     ".XX.XX.."
     "XXX..XX."
     "........"},
    // 108 l
    {108, 108,
     ".XXX...."
     "..XX...."
     "..XX...."
     "..XX...."
     "..XX...."
     "..XX...."
     ".XXXX..."
     "........"},
    // 109 m
    {109, 109,
     "........"
     "........"
     "XX..XX.."
     "XXXXXXX."
     "XXXXXXX."
     "XX.X.XX."
     "XX...XX."
     "........"},
    // 110 n
    {110, 110,
     "........"
     "........"
     "XXXXX..."
     "XX..XX.."
     "XX..XX.."
     "XX..XX.."
     "XX..XX.."
     "........"},
    // 111 o
    {111, 111,
     "........"
     "........"
     ".XXXX..."
     "XX..XX.."
     "XX..XX.."
     "XX..XX.."
     ".XXXX..."
     "........"},
    // 112 p
    {112, 112,
     "........"
     "........"
     "XX.XXX.."
     ".XX..XX."
     ".XX..XX."
     ".XXXXX.."
     ".XX....."
     "XXXX...."},
    // 113 q
    {113, 113,
     "........"
     "........"
     ".XXX.XX."
     "XX..XX.."
     "XX..XX.."
     ".XXXXX.."
     "....XX.."
     "...XXXX."},
    // 114 r
    {114, 114,
     "........"
     "........"
     "XX.XXX.."
     ".XXX.XX."
     ".XX..XX."
     ".XX....."
     "XXXX...."
     "........"},
    // 115 s
    {115, 115,
     "........"
     "........"
     ".XXXXX.."
     "XX......"
     ".XXXX..."
     "....XX.."
     "XXXXX..."
     "........"},
    // 116 t
    {116, 116,
     "...X...."
     "..XX...."
     ".XXXXX.."
     "..XX...."
     "..XX...."
     "..XX.X.."
     "...XX..."
     "........"},
    // 117 u
    {117, 117,
     "........"
     "........"
     "XX..XX.."
     "XX..XX.."
     "XX..XX.."
     "XX..XX.."
     ".XXX.XX."
     "........"},
    // 118 v
    {118, 118,
     "........"
     "........"
     "XX..XX.."
     "XX..XX.."
     "XX..XX.."
     ".XXXX..."
     "..XX...."
     "........"},
    // 119 w
    {119, 119,
     "........"
     "........"
     "XX...XX."
     "XX.X.XX."
     "XXXXXXX."
     "XXXXXXX."
     ".XX.XX.."
     "........"},
    // 120 x
    {120, 120,
     "........"
     "........"
     "XX...XX."
     ".XX.XX.."
     "..XXX..."
     ".XX.XX.."
     "XX...XX."
     "........"},
    // 121 y
    {121, 121,
     "........"
     "........"
     "XX..XX.."
     "XX..XX.."
     "XX..XX.."
     ".XXXXX.."
     "....XX.."
     "XXXXX..."},
    // 122 z
    {122, 122,
     "........"
     "........"
     "XXXXXX.."
     "X..XX..."
     "..XX...."
     ".XX..X.."
     "XXXXXX.."
     "........"},
    // 123 {
    {123, 123,
     "...XXX.."
     "..XX...."
     "..XX...."
     "XXX....."
     "..XX...."
     "..XX...."
     "...XXX.."
     "........"},
    // 124 |
    {124, 124,
     "...XX..."
     "...XX..."
     "...XX..."
     "...XX..."
     "...XX..."
     "...XX..."
     "...XX..."
     "........"},
    // 125 }
    {125, 125,
     "XXX....."
     "..XX...."
     "..XX...."
     "...XXX.."
     "..XX...."
     "..XX...."
     "XXX....."
     "........"},
    // 126 ~
    {126, 126,
     ".XXX.XX."
     "XX.XXX.."
     "........"
     "........"
     "........"
     "........"
     "........"
     "........"},
    // 127..160 placeholder: a small house
    {127, 160,
     "........"
     "...X...."
     "..XXX..."
     ".XX.XX.."
     "XX...XX."
     "XX...XX."
     "XXXXXXX."
     "........"},
    // 161 ¡ inverted exclamation mark
    {161, 161,
     "...XX..."
     "...XX..."
     "........"
     "...XX..."
     "...XX..."
     "...XX..."
     "...XX..."
     "........"},
    // 162 ¢ cent sign
    {162, 162,
     "..XX...."
     "..XX...."
     ".XXXXX.."
     "XX......"
     "XX......"
     ".XXXXX.."
     "..XX...."
     "..XX...."},
    // 163 £ pound sign
    {163, 163,
     "..XXX..."
     ".XX.XX.."
     ".XX..X.."
     "XXXX...."
     ".XX....."
     "XXX..XX."
     "XXXXXX.."
     "........"},
    // 164 ¤ currency sign
    {164, 164,
     "........"
     "XX...XX."
     ".XXXXX.."
     ".XX.XX.."
     ".XX.XX.."
     ".XXXXX.."
     "XX...XX."
     "........"},
    // 165 ¥ yen sign
    {165, 165,
     "XX..XX.."
     "XX..XX.."
     ".XXXX..."
     "XXXXXX.."
     "..XX...."
     "XXXXXX.."
     "..XX...."
     "........"},
    // 166 ¦ broken bar
    {166, 166,
     "...XX..."
     "...XX..."
     "...XX..."
     "........"
     "...XX..."
     "...XX..."
     "...XX..."
     "........"},
    // 167 § section sign
    {167, 167,
     "..XXXX.."
     ".XX....."
     "..XXX..."
     ".XX.XX.."
     "..XXX..."
     "....XX.."
     ".XXXX..."
     "........"},
    // 168 ¨ diaeresis
    {168, 168,
     ".XX.XX.."
     "........"
     "........"
     "........"
     "........"
     "........"
     "........"
     "........"},
    // 169 © copyright sign
    {169, 169,
     ".XXXXX.."
     "X.....X."
     "X.XXX.X."
     "X.X...X."
     "X.XXX.X."
     "X.....X."
     ".XXXXX.."
     "........"},
    // 170 ª feminine ordinal indicator
    {170, 170,
     ".XXXX..."
     "....XX.."
     ".XXXXX.."
     "XX..XX.."
     ".XXXXX.."
     "........"
     "XXXXXX.."
     "........"},
    // 171 « left-pointing double angle quotation mark
    {171, 171,
     "........"
     "..XX..XX"
     ".XX..XX."
     "XX..XX.."
     ".XX..XX."
     "..XX..XX"
     "........"
     "........"},
    // 172 ¬ not sign
    {172, 172,
     "........"
     "........"
     "XXXXXX.."
     "....XX.."
     "....XX.."
     "........"
     "........"
     "........"},
    // 173 - soft hyphen
    {173, 173,
     "........"
     "........"
     "........"
     ".XXXX..."
     "........"
     "........"
     "........"
     "........"},
    // 174 ® registered sign
    {174, 174,
     ".XXXXX.."
     "X.....X."
     "X.XX..X."
     "X.X.X.X."
     "X.XX..X."
     "X.X.X.X."
     ".XXXXX.."
     "........"},
    // 175 ¯ macron
    {175, 175,
     "XXXXXX.."
     "........"
     "........"
     "........"
     "........"
     "........"
     "........"
     "........"},
    // 176 ° degree sign
    {176, 176,
     "..XXX..."
     ".XX.XX.."
     ".XX.XX.."
     "..XXX..."
     "........"
     "........"
     "........"
     "........"},
    // 177 ± plus-minus sign
    {177, 177,
     "..XX...."
     "..XX...."
     "XXXXXX.."
     "..XX...."
     "..XX...."
     "........"
     "XXXXXX.."
     "........"},
    // 178 ² superscript two
    {178, 178,
     ".XXX...."
     "...XX..."
     "..XX...."
     ".XX....."
     ".XXXX..."
     "........"
     "........"
     "........"},
    // 179 ³ superscript three
    {179, 179,
     ".XXX...."
     "...XX..."
     "..XX...."
     "...XX..."
     ".XXX...."
     "........"
     "........"
     "........"},
    // 180 ´ acute accent
    {180, 180,
     "...XX..."
     "..XX...."
     "........"
     "........"
     "........"
     "........"
     "........"
     "........"},
    // 181 µ micro sign
    {181, 181,
     "........"
     "........"
     ".XX..XX."
     ".XX..XX."
     ".XX..XX."
     ".XXXXX.."
     ".XX....."
     "XX......"},
    // 182 ¶ pilcrow sign
    {182, 182,
     ".XXXXXX."
     "XX.XX.X."
     "XX.XX.X."
     ".XXXX.X."
     "...XX.X."
     "...XX.X."
     "...XX.X."
     "........"},
    // 183 · middle dot
    {183, 183,
     "........"
     "........"
     "........"
     "..XX...."
     "..XX...."
     "........"
     "........"
     "........"},
    // 184 ¸ cedilla
    {184, 184,
     "........"
     "........"
     "........"
     "........"
     "........"
     "........"
     "...XX..."
     ".XXX...."},
    // 185 ¹ superscript one
    {185, 185,
     "..XX...."
     ".XXX...."
     "..XX...."
     "..XX...."
     ".XXXX..."
     "........"
     "........"
     "........"},
    // 186 º masculine ordinal indicator
    {186, 186,
     ".XXXX..."
     "XX..XX.."
     "XX..XX.."
     "XX..XX.."
     ".XXXX..."
     "........"
     "XXXXXX.."
     "........"},
    // 187 » right-pointing double angle quotation mark
    {187, 187,
     "........"
     "XX..XX.."
     ".XX..XX."
     "..XX..XX"
     ".XX..XX."
     "XX..XX.."
     "........"
     "........"},
    // 188 ¼ vulgar fraction one quarter
    {188, 188,
     ".X.....X"
     "XX....X."
     ".X...X.."
     ".X..X..."
     ".X.X.X.X"
     "..X..X.X"
     ".X...XXX"
     "X......X"},
    // 189 ½ vulgar fraction one half
    {189, 189,
     ".X.....X"
     "XX....X."
     ".X...X.."
     ".X..X..."
     ".X.X.XX."
     "..X....X"
     ".X....X."
     "X....XXX"},
    // 190 ¾ vulgar fraction three quarters
    {190, 190,
     "XX.....X"
     ".X....X."
     "XX...X.."
     ".X..X..."
     "XX.X.X.X"
     "..X..X.X"
     ".X...XXX"
     "X......X"},
    // 191 ¿ inverted question mark
    {191, 191,
     "..XX...."
     "........"
     "..XX...."
     ".XX....."
     "XX......"
     "XX..XX.."
     ".XXXX..."
     "........"},
    // 192 À latin capital letter a with grave
    {192, 192,
     "..X....."
     "...X...."
     "..XX...."
     ".XXXX..."
     "XX..XX.."
     "XXXXXX.."
     "XX..XX.."
     "........"},
    // 193 Á latin capital letter a with acute
    {193, 193,
     "....X..."
     "...X...."
     "..XX...."
     ".XXXX..."
     "XX..XX.."
     "XXXXXX.."
     "XX..XX.."
     "........"},
    // 194 Â latin capital letter a with circumflex
    {194, 194,
     "...X...."
     "..X.X..."
     "..XX...."
     ".XXXX..."
     "XX..XX.."
     "XXXXXX.."
     "XX..XX.."
     "........"},
    // 195 Ã latin capital letter a with tilde
    {195, 195,
     ".XX..X.."
     "X..XX..."
     "..XX...."
     ".XXXX..."
     "XX..XX.."
     "XXXXXX.."
     "XX..XX.."
     "........"},
    // 196 Ä latin capital letter a with diaeresis
    {196, 196,
     "XX..XX.."
     "........"
     "..XX...."
     ".XXXX..."
     "XX..XX.."
     "XXXXXX.."
     "XX..XX.."
     "........"},
    // 197 Å latin capital letter a with ring above
    {197, 197,
     "..XX...."
     ".X..X..."
     "..XX...."
     ".XXXX..."
     "XX..XX.."
     "XXXXXX.."
     "XX..XX.."
     "........"},
    // 198 Æ latin capital letter ae
    {198, 198,
     ".XXXXXX."
     "XX.XX..."
     "XX.XX..."
     "XXXXXXX."
     "XX.XX..."
     "XX.XX..."
     "XX.XXXX."
     "........"},
    // 199 Ç latin capital letter c with cedilla
    {199, 199,
     "..XXXX.."
     ".XX..XX."
     "XX......"
     "XX......"
     ".XX..XX."
     "..XXXX.."
     "....XX.."
     "..XXX..."},
    // 200 È latin capital letter e with grave
    {200, 200,
     "..X....."
     "...X...."
     "XXXXXX.."
     "XX......"
     "XXXXX..."
     "XX......"
     "XXXXXX.."
     "........"},
    // 201 É latin capital letter e with acute
    {201, 201,
     "....X..."
     "...X...."
     "XXXXXX.."
     "XX......"
     "XXXXX..."
     "XX......"
     "XXXXXX.."
     "........"},
    // 202 Ê latin capital letter e with circumflex
    {202, 202,
     "...X...."
     "..X.X..."
     "XXXXXX.."
     "XX......"
     "XXXXX..."
     "XX......"
     "XXXXXX.."
     "........"},
    // 203 Ë latin capital letter e with diaeresis
    {203, 203,
     "XX..XX.."
     "........"
     "XXXXXX.."
     "XX......"
     "XXXXX..."
     "XX......"
     "XXXXXX.."
     "........"},
    // 204 Ì latin capital letter i with grave
    {204, 204,
     "..X....."
     "...X...."
     "XXXXXX.."
     "..XX...."
     "..XX...."
     "..XX...."
     "XXXXXX.."
     "........"},
    // 205 Í latin capital letter i with acute
    {205, 205,
     "....X..."
     "...X...."
     "XXXXXX.."
     "..XX...."
     "..XX...."
     "..XX...."
     "XXXXXX.."
     "........"},
    // 206 Î latin capital letter i with circumflex
    {206, 206,
     "...X...."
     "..X.X..."
     "XXXXXX.."
     "..XX...."
     "..XX...."
     "..XX...."
     "XXXXXX.."
     "........"},
    // 207 Ï latin capital letter i with diaeresis
    {207, 207,
     "XX..XX.."
     "........"
     "XXXXXX.."
     "..XX...."
     "..XX...."
     "..XX...."
     "XXXXXX.."
     "........"},
    // 208 Ð latin capital letter eth
    {208, 208,
     "XXXXX..."
     ".XX.XX.."
     ".XX..XX."
     "XXXX.XX."
     ".XX..XX."
     ".XX.XX.."
     "XXXXX..."
     "........"},
    // 209 Ñ latin capital letter n with tilde
    {209, 209,
     ".XX..X.."
     "X..XX..."
     "XX...XX."
     "XXX..XX."
     "XX.X.XX."
     "XX..XXX."
     "XX...XX."
     "........"},
    // 210 Ò latin capital letter o with grave
    {210, 210,
     "..X....."
     "...X...."
     ".XXXXX.."
     "XX...XX."
     "XX...XX."
     "XX...XX."
     ".XXXXX.."
     "........"},
    // 211 Ó latin capital letter o with acute
    {211, 211,
     "....X..."
     "...X...."
     ".XXXXX.."
     "XX...XX."
     "XX...XX."
     "XX...XX."
     ".XXXXX.."
     "........"},
    // 212 Ô latin capital letter o with circumflex
    {212, 212,
     "...X...."
     "..X.X..."
     ".XXXXX.."
     "XX...XX."
     "XX...XX."
     "XX...XX."
     ".XXXXX.."
     "........"},
    // 213 Õ latin capital letter o with tilde
    {213, 213,
     ".XX..X.."
     "X..XX..."
     ".XXXXX.."
     "XX...XX."
     "XX...XX."
     "XX...XX."
     ".XXXXX.."
     "........"},
    // 214 Ö latin capital letter o with diaeresis
    {214, 214,
     "XX...XX."
     "........"
     ".XXXXX.."
     "XX...XX."
     "XX...XX."
     "XX...XX."
     ".XXXXX.."
     "........"},
    // 215 × multiplication sign
    {215, 215,
     "........"
     ".X...X.."
     "..X.X..."
     "...X...."
     "..X.X..."
     ".X...X.."
     "........"
     "........"},
    // 216 Ø latin capital letter o with stroke
    {216, 216,
     "..XXX.X."
     ".XX.XX.."
     "XX..XXX."
     "XX.X.XX."
     "XXX..XX."
     ".XX.XX.."
     "X.XXX..."
     "........"},
    // 217 Ù latin capital letter u with grave
    {217, 217,
     "..X....."
     "...X...."
     "XX...XX."
     "XX...XX."
     "XX...XX."
     "XX...XX."
     ".XXXXX.."
     "........"},
    // 218 Ú latin capital letter u with acute
    {218, 218,
     "....X..."
     "...X...."
     "XX...XX."
     "XX...XX."
     "XX...XX."
     "XX...XX."
     ".XXXXX.."
     "........"},
    // 219 Û latin capital letter u with circumflex
    {219, 219,
     "...X...."
     "..X.X..."
     "XX...XX."
     "XX...XX."
     "XX...XX."
     "XX...XX."
     ".XXXXX.."
     "........"},
    // 220 Ü latin capital letter u with diaeresis
    {220, 220,
     "XX...XX."
     "........"
     "XX...XX."
     "XX...XX."
     "XX...XX."
     "XX...XX."
     ".XXXXX.."
     "........"},
    // 221 Ý latin capital letter y with acute
    {221, 221,
     "....X..."
     "...X...."
     "XX..XX.."
     "XX..XX.."
     ".XXXX..."
     "..XX...."
     ".XXXX..."
     "........"},
    // 222 Þ latin capital letter thorn
    {222, 222,
     "XXXX...."
     ".XX....."
     ".XXXXX.."
     ".XX..XX."
     ".XXXXX.."
     ".XX....."
     "XXXX...."
     "........"},
    // 223 ß latin small letter sharp s
    {223, 223,
     ".XXXX..."
     "XX..XX.."
     "XX.XX..."
     "XX..XX.."
     "XX...XX."
     "XX..XX.."
     "XX.XX..."
     "........"},
    // 224 à latin small letter a with grave
    {224, 224,
     "..X....."
     "...X...."
     ".XXXX..."
     "....XX.."
     ".XXXXX.."
     "XX..XX.."
     ".XXX.XX."
     "........"},
    // 225 á latin small letter a with acute
    {225, 225,
     "....X..."
     "...X...."
     ".XXXX..."
     "....XX.."
     ".XXXXX.."
     "XX..XX.."
     ".XXX.XX."
     "........"},
    // 226 â latin small letter a with circumflex
    {226, 226,
     "...X...."
     "..X.X..."
     ".XXXX..."
     "....XX.."
     ".XXXXX.."
     "XX..XX.."
     ".XXX.XX."
     "........"},
    // 227 ã latin small letter a with tilde
    {227, 227,
     ".XX..X.."
     "X..XX..."
     ".XXXX..."
     "....XX.."
     ".XXXXX.."
     "XX..XX.."
     ".XXX.XX."
     "........"},
    // 228 ä latin small letter a with diaeresis
    {228, 228,
     "XX..XX.."
     "........"
     ".XXXX..."
     "....XX.."
     ".XXXXX.."
     "XX..XX.."
     ".XXX.XX."
     "........"},
    // 229 å latin small letter a with ring above
    {229, 229,
     "..XX...."
     ".X..X..."
     ".XXXX..."
     "....XX.."
     ".XXXXX.."
     "XX..XX.."
     ".XXX.XX."
     "........"},
    // 230 æ latin small letter ae
    {230, 230,
     "........"
     "........"
     ".XXXXX.."
     "...X..X."
     ".XXXXXX."
     "X..X...."
     ".XX.XXX."
     "........"},
    // 231 ç latin small letter c with cedilla
    {231, 231,
     "........"
     "........"
     ".XXXX..."
     "XX..XX.."
     "XX......"
     "XX..XX.."
     ".XXXX..."
     "...XX..."},
    // 232 è latin small letter e with grave
    {232, 232,
     "..X....."
     "...X...."
     ".XXXX..."
     "XX..XX.."
     "XXXXXX.."
     "XX......"
     ".XXXX..."
     "........"},
    // 233 é latin small letter e with acute
    {233, 233,
     "....X..."
     "...X...."
     ".XXXX..."
     "XX..XX.."
     "XXXXXX.."
     "XX......"
     ".XXXX..."
     "........"},
    // 234 ê latin small letter e with circumflex
    {234, 234,
     "...X...."
     "..X.X..."
     ".XXXX..."
     "XX..XX.."
     "XXXXXX.."
     "XX......"
     ".XXXX..."
     "........"},
    // 235 ë latin small letter e with diaeresis
    {235, 235,
     "XX..XX.."
     "........"
     ".XXXX..."
     "XX..XX.."
     "XXXXXX.."
     "XX......"
     ".XXXX..."
     "........"},
    // 236 ì latin small letter i with grave
    {236, 236,
     "..X....."
     "...X...."
     ".XXX...."
     "..XX...."
     "..XX...."
     "..XX...."
     ".XXXX..."
     "........"},
    // 237 í latin small letter i with acute
    {237, 237,
     "....X..."
     "...X...."
     ".XXX...."
     "..XX...."
     "..XX...."
     "..XX...."
     ".XXXX..."
     "........"},
    // 238 î latin small letter i with circumflex
    {238, 238,
     "...X...."
     "..X.X..."
     ".XXX...."
     "..XX...."
     "..XX...."
     "..XX...."
     ".XXXX..."
     "........"},
    // 239 ï latin small letter i with diaeresis
    {239, 239,
     "XX..XX.."
     "........"
     ".XXX...."
     "..XX...."
     "..XX...."
     "..XX...."
     ".XXXX..."
     "........"},
    // 240 ð latin small letter eth
    {240, 240,
     "..XX.X.."
     "...XX..."
     "..X.XX.."
     ".XXXXX.."
     "XX..XX.."
     "XX..XX.."
     ".XXXX..."
     "........"},
    // 241 ñ latin small letter n with tilde
    {241, 241,
     ".XX..X.."
     "X..XX..."
     "XXXXX..."
     "XX..XX.."
     "XX..XX.."
     "XX..XX.."
     "XX..XX.."
     "........"},
    // 242 ò latin small letter o with grave
    {242, 242,
     "..X....."
     "...X...."
     ".XXXX..."
     "XX..XX.."
     "XX..XX.."
     "XX..XX.."
     ".XXXX..."
     "........"},
    // 243 ó latin small letter o with acute
    {243, 243,
     "....X..."
     "...X...."
     ".XXXX..."
     "XX..XX.."
     "XX..XX.."
     "XX..XX.."
     ".XXXX..."
     "........"},
    // 244 ô latin small letter o with circumflex
    {244, 244,
     "...X...."
     "..X.X..."
     ".XXXX..."
     "XX..XX.."
     "XX..XX.."
     "XX..XX.."
     ".XXXX..."
     "........"},
    // 245 õ latin small letter o with tilde
    {245, 245,
     ".XX..X.."
     "X..XX..."
     ".XXXX..."
     "XX..XX.."
     "XX..XX.."
     "XX..XX.."
     ".XXXX..."
     "........"},
    // 246 ö latin small letter o with diaeresis
    {246, 246,
     "XX..XX.."
     "........"
     ".XXXX..."
     "XX..XX.."
     "XX..XX.."
     "XX..XX.."
     ".XXXX..."
     "........"},
    // 247 ÷ division sign
    {247, 247,
     "........"
     "..XX...."
     "........"
     "XXXXXX.."
     "........"
     "..XX...."
     "........"
     "........"},
    // 248 ø latin small letter o with stroke
    {248, 248,
     "........"
     "........"
     ".XXXX.X."
     "XX..XX.."
     "XX.XXX.."
     "XXX.XX.."
     "XXXXX..."
     "........"},
    // 249 ù latin small letter u with grave
    {249, 249,
     "..X....."
     "...X...."
     "XX..XX.."
     "XX..XX.."
     "XX..XX.."
     "XX..XX.."
     ".XXX.XX."
     "........"},
    // 250 ú latin small letter u with acute
    {250, 250,
     "....X..."
     "...X...."
     "XX..XX.."
     "XX..XX.."
     "XX..XX.."
     "XX..XX.."
     ".XXX.XX."
     "........"},
    // 251 û latin small letter u with circumflex
    {251, 251,
     "...X...."
     "..X.X..."
     "XX..XX.."
     "XX..XX.."
     "XX..XX.."
     "XX..XX.."
     ".XXX.XX."
     "........"},
    // 252 ü latin small letter u with diaeresis
    {252, 252,
     "XX..XX.."
     "........"
     "XX..XX.."
     "XX..XX.."
     "XX..XX.."
     "XX..XX.."
     ".XXX.XX."
     "........"},
    // 253 ý latin small letter y with acute
    {253, 253,
     "....X..."
     "...X...."
     "XX..XX.."
     "XX..XX.."
     "XX..XX.."
     ".XXXXX.."
     "....XX.."
     "XXXXX..."},
    // 254 þ latin small letter thorn
    {254, 254,
     "XXX....."
     ".XX....."
     ".XXXXX.."
     ".XX..XX."
     ".XX..XX."
     ".XXXXX.."
     ".XX....."
     "XXXX...."},
    // 255 ÿ latin small letter y with diaeresis
    {255, 255,
     "XX..XX.."
     "........"
     "XX..XX.."
     "XX..XX.."
     "XX..XX.."
     ".XXXXX.."
     "....XX.."
     "XXXXX..."},
};
// clang-format on

// A consteval function stops the build at the first throw it reaches.
consteval std::array<uint8_t, FONT_GLYPH_COUNT * 8> build_glyphs() {
    std::array<uint8_t, FONT_GLYPH_COUNT * 8> bytes{};
    int next = 32;
    for (const GlyphArt& art : kArt) {
        if (art.first != next || art.last < art.first) throw "glyph codes must run 32..255 without gaps";
        int length = 0;
        while (art.rows[length]) ++length;
        if (length != 64) throw "a glyph is eight rows of eight pixels";
        for (int code = art.first; code <= art.last; ++code) {
            for (int row = 0; row < 8; ++row) {
                uint8_t byte = 0;
                for (int column = 0; column < 8; ++column) {
                    char pixel = art.rows[row * 8 + column];
                    if (pixel != '.' && pixel != 'X') throw "pixels are '.' or 'X'";
                    if (pixel == 'X') byte |= uint8_t(0x80 >> column);
                }
                bytes[(code - 32) * 8 + row] = byte;
            }
        }
        next = art.last + 1;
    }
    if (next != 256) throw "glyph codes must run 32..255 without gaps";
    return bytes;
}

constexpr std::array<uint8_t, FONT_GLYPH_COUNT * 8> kGlyphBytes = build_glyphs();

}  // namespace

// The font record only reads through glyph_data; it never writes.
Font font_builtin = {8, const_cast<uint8_t*>(kGlyphBytes.data())};
Font* text_font = &font_builtin;

}  // namespace vintrel
