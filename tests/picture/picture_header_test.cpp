// Picture headers byte by byte, and the colour-map conventions in both
// directions: what the capture program writes is what the viewer reads back.
#include "picture/picture_header.hpp"
#include "picture/capture_file.hpp"
#include "picture/colour_map.hpp"
#include "picture/picture_modes.hpp"
#include "picture/picture_writer.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The values have unequal low and high bytes, so a swapped pair shows: 350 is 015Eh and must
// appear as 5E 01 at offsets 14 and 15. Negative and very large numbers check the sign handling.
TEST(PictureHeader, FieldsSitAtTheirOffsets) {
    kiv::PictureHeader h;
    h.version = 3;
    h.bits_per_pixel = 2;
    h.x_min = -2;
    h.y_min = 0x0102;
    h.x_max = 0x0304;
    h.y_max = -32768;
    h.horizontal_resolution = 640;
    h.vertical_resolution = 350;
    // Values 1 to 48 fill offsets 16 to 63, so checking both ends proves the place and the length
    // of the map.
    for (std::size_t i = 0; i < h.colour_map.size(); ++i) h.colour_map[i] = static_cast<std::uint8_t>(i + 1);
    h.reserved = 0x77;
    h.planes = 4;
    // As a signed 16-bit number this would be -128; it must come back as 65408.
    h.bytes_per_line = 0xFF80;
    h.filler[0] = 0x99;
    h.filler[59] = 0x98;
    const auto b = kiv::encode_picture_header(h);
    const std::vector<std::pair<std::size_t, std::uint8_t>> expected{
        {0, 0x0A}, {1, 3},    {2, 1},     {3, 2},     {4, 0xFE},  {5, 0xFF},  {6, 0x02},  {7, 0x01},
        {8, 0x04}, {9, 0x03}, {10, 0x00}, {11, 0x80}, {12, 0x80}, {13, 0x02}, {14, 0x5E}, {15, 0x01},
        {16, 1},   {63, 48},  {64, 0x77}, {65, 4},    {66, 0x80}, {67, 0xFF}, {68, 0x99}, {127, 0x98}};
    for (auto [at, value] : expected) EXPECT_EQ(b[at], value) << "offset " << at;

    const auto back = kiv::decode_picture_header(b);
    ASSERT_TRUE(back);
    // Comparing the encoded bytes checks all fields at once, including those not listed above.
    EXPECT_EQ(kiv::encode_picture_header(*back), b);
    // Readers take only 68 bytes; the filler then reads as zero.
    const auto short_back = kiv::decode_picture_header(std::span(b).first(68));
    ASSERT_TRUE(short_back);
    EXPECT_EQ(short_back->bytes_per_line, 0xFF80);
    EXPECT_EQ(short_back->filler[0], 0);
    // Offset 67 is the high byte of bytes_per_line, so 67 bytes cannot hold that field.
    EXPECT_FALSE(kiv::decode_picture_header(std::span(b).first(67)));
}

TEST(PictureHeader, Recognition) {
    const std::vector<std::uint8_t> run_length{0x0A, 0x00, 0x01}, uncompressed{0x0A, 0x05, 0x00},
        other{0x0B, 0x05, 0x01};
    // Bytes 0 and 2 decide; the version between them may be anything, here 0. Three bytes are
    // therefore the least that can be recognised.
    EXPECT_TRUE(kiv::is_run_length_picture(run_length));
    EXPECT_FALSE(kiv::is_run_length_picture(uncompressed));
    EXPECT_FALSE(kiv::is_run_length_picture(other));
    EXPECT_FALSE(kiv::is_run_length_picture(std::span(run_length).first(2)));
    const std::vector<std::uint8_t> magic{'K', 'I', 'V', '0'}, lower{'k', 'i', 'v', '0'};
    EXPECT_TRUE(kiv::is_capture_file(magic));
    EXPECT_FALSE(kiv::is_capture_file(lower));
    EXPECT_FALSE(kiv::is_capture_file(std::span(magic).first(3)));
}

// The layout is 12 bytes of magic and window, 768 bytes of colour table, then the pixels: 12 + 768
// = 780. The window is left at its default, 319 = 013Fh and 199 = 00C7h.
TEST(CaptureFile, HeaderAndSize) {
    kiv::CaptureHeader h;
    for (std::size_t i = 0; i < h.colour_table.size(); ++i) h.colour_table[i] = static_cast<std::uint8_t>(i % 64);
    const std::vector<std::uint8_t> pixels(320 * 200, 0x42);
    const auto file = kiv::write_capture_picture(h, pixels);
    EXPECT_EQ(file.size(), 780u + 320u * 200u);
    const std::vector<std::uint8_t> start(file.begin(), file.begin() + 12);
    EXPECT_EQ(start, (std::vector<std::uint8_t>{'K', 'I', 'V', '0', 0, 0, 0, 0, 0x3F, 0x01, 0xC7, 0x00}));
    // The last table byte, at offset 779, just before the first pixel.
    EXPECT_EQ(file[12 + 767], 767 % 64);
    EXPECT_EQ(file[780], 0x42);
    const auto back = kiv::decode_capture_header(file);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->x_max, 319);
    EXPECT_EQ(back->y_max, 199);
    EXPECT_EQ(back->colour_table, h.colour_table);
    EXPECT_FALSE(kiv::decode_capture_header(std::span(file).first(779)));
}

TEST(ColourMap, EgaRegistersRoundTrip) {
    // Every one of the 64 register values comes back from its levels.
    for (int reg = 0; reg < 64; ++reg) {
        // Each colour has a primary bit worth AAh and a secondary bit worth 55h, which add up. 14h
        // is red primary (04h) plus green secondary (10h), hence AA 55 00. Four levels for three
        // colours give 64 combinations, one per register value.
        const kiv::Rgb l = kiv::ega_levels(static_cast<std::uint8_t>(reg));
        for (std::uint8_t v : {l.red, l.green, l.blue}) EXPECT_TRUE(v == 0 || v == 0x55 || v == 0xAA || v == 0xFF);
        EXPECT_EQ(kiv::ega_register_from_levels(l), reg);
    }
    EXPECT_EQ(kiv::ega_levels(0x04), (kiv::Rgb{0xAA, 0, 0}));    // red primary
    EXPECT_EQ(kiv::ega_levels(0x20), (kiv::Rgb{0x55, 0, 0}));    // red secondary
    EXPECT_EQ(kiv::ega_levels(0x14), (kiv::Rgb{0xAA, 0x55, 0})); // brown
    EXPECT_EQ(kiv::ega_levels(0x3F), (kiv::Rgb{0xFF, 0xFF, 0xFF}));

    std::array<std::uint8_t, 16> registers{};
    // 7 is odd, so the 16 values stay distinct after the mask, and a swapped pair of registers
    // would show.
    for (std::size_t k = 0; k < 16; ++k) registers[k] = static_cast<std::uint8_t>((k * 7 + 3) & 0x3F);
    const auto map = kiv::ega_colour_map(registers);
    EXPECT_EQ(kiv::ega_registers_from_map(map), registers);
}

// Bit 5 of a level gives the primary bit and bit 6 the secondary one; the other bits are ignored.
// For 60 40 20, red has both (24h), green only the secondary (10h) and blue only the primary
// (01h), which makes 35h.
TEST(ColourMap, ReadingTakesLevelBitsSixAndFive) {
    struct Case {
        kiv::Rgb levels;
        std::uint8_t reg;
    };
    const Case cases[] = {
        {{0xA8, 0x00, 0x00}, 0x04}, // another program's 6-bit-DAC levels
        {{0x54, 0x54, 0x54}, 0x38}, {{0xFC, 0xFC, 0x54}, 0x3E}, {{0x80, 0x9F, 0x1F}, 0x00}, // bits 6 and 5 clear
        {{0x60, 0x40, 0x20}, 0x35},
    };
    for (const auto& c : cases) EXPECT_EQ(kiv::ega_register_from_levels(c.levels), c.reg);
}

// The low four bits of the select value move to the high half of the first map byte; bits 4 and 5
// move to bits 5 and 6 of the second. So 3Bh becomes B0h and 60h.
TEST(ColourMap, CgaColourSelectRoundTrip) {
    // Background, intensity and palette survive the two map bytes in modes 4 and 5.
    for (int select = 0; select < 64; ++select) {
        const auto b = kiv::cga_map_bytes(static_cast<std::uint8_t>(select), 4);
        const auto colours = kiv::cga_colours_from_map(b.background, b.select);
        // The decoded background keeps intensity as bit 4, above the four colour bits.
        EXPECT_EQ(colours.background, select & 0x1F) << select;
        EXPECT_EQ(colours.palette, (select >> 5) & 1) << select;
        // Mode 6 stores the four colour bits alone, so intensity and palette do not come back.
        const auto mono = kiv::cga_map_bytes(static_cast<std::uint8_t>(select), 6);
        EXPECT_EQ(mono.select, 0);
        EXPECT_EQ(kiv::cga_colours_from_map(mono.background, mono.select).background, select & 0x0F);
    }
    EXPECT_EQ(kiv::cga_map_bytes(0x3B, 4).background, 0xB0);
    EXPECT_EQ(kiv::cga_map_bytes(0x3B, 4).select, 0x60);
    // Byte 19 holds only intensity (bit 5) and palette select (bit 6); the
    // unused high bits of the colour-select value stay out of it.
    EXPECT_EQ(kiv::cga_map_bytes(0xFF, 4).select, 0x60);
    // 4Fh has bits 4 and 5 clear. Its bit 6 must not leak into the palette bit, which sits at that
    // same place in the map byte.
    EXPECT_EQ(kiv::cga_map_bytes(0x4F, 5).select, 0x00);
}

TEST(ColourMap, CgaScreenColours) {
    using Set = std::array<std::uint8_t, 4>;
    // Pixel value 0 shows the background. Palette 0 gives 2, 4, 6 and palette 1 gives 3, 5, 7;
    // intensity (10h) adds 8, so 11h with palette 1 gives 1, 11, 13, 15. Mode 5 has 3, 4, 7
    // whatever the palette bit.
    EXPECT_EQ(kiv::cga_pixel_colours({0x00, 0}, 4), (Set{0, 2, 4, 6}));
    EXPECT_EQ(kiv::cga_pixel_colours({0x11, 1}, 4), (Set{1, 11, 13, 15}));
    EXPECT_EQ(kiv::cga_pixel_colours({0x10, 0}, 4), (Set{0, 10, 12, 14}));
    EXPECT_EQ(kiv::cga_pixel_colours({0x00, 0}, 5), (Set{0, 3, 4, 7}));
    EXPECT_EQ(kiv::cga_pixel_colours({0x00, 1}, 5), (Set{0, 3, 4, 7}));
    EXPECT_EQ(kiv::default_cga_colours(4), (kiv::CgaColours{0x10, 1}));
    EXPECT_EQ(kiv::default_cga_colours(6).background & 0x0F, 15);
    // Colour 6 is the exception to the pattern: its green is 55h instead of AAh, which makes brown
    // rather than dark yellow.
    EXPECT_EQ(kiv::rgbi_colour(6), (kiv::Rgb{0xAA, 0x55, 0}));
    EXPECT_EQ(kiv::rgbi_colour(9), (kiv::Rgb{0x55, 0x55, 0xFF}));
    // Six-bit values are spread over the full range: 63, 21 and 42 become FFh, 55h and AAh. The
    // 40h bit lies above the six and is ignored.
    EXPECT_EQ(kiv::dac_colour(63, 21, 0x40 | 42), (kiv::Rgb{0xFF, 0x55, 0xAA}));
}

TEST(ScreenHeader, EveryRunLengthMode) {
    struct Case {
        int mode, bits, planes, bytes, x_max, y_max;
    };
    // Bytes per line follow from width and depth: 320 pixels of 2 bits take 80 bytes, 320 of 1 bit
    // take 40 in each plane, and 720 take 90.
    const Case cases[] = {{4, 2, 1, 80, 319, 199},  {5, 2, 1, 80, 319, 199},  {6, 1, 1, 80, 639, 199},
                          {13, 1, 4, 40, 319, 199}, {14, 1, 4, 80, 639, 199}, {16, 1, 4, 80, 639, 349},
                          {18, 1, 4, 80, 639, 479}, {20, 1, 1, 90, 719, 347}};
    for (const auto& c : cases) {
        const auto mode = kiv::picture_mode(c.mode);
        // The mode is an optional that is dereferenced next, so the test has to stop here if it is
        // empty.
        ASSERT_TRUE(mode) << c.mode;
        const auto h = kiv::screen_picture_header(*mode);
        EXPECT_EQ(h.bits_per_pixel, c.bits) << c.mode;
        EXPECT_EQ(h.planes, c.planes) << c.mode;
        EXPECT_EQ(h.bytes_per_line, c.bytes) << c.mode;
        EXPECT_EQ(h.x_max, c.x_max) << c.mode;
        EXPECT_EQ(h.y_max, c.y_max) << c.mode;
        // The resolution fields hold the screen size in pixels, one more than the maximum
        // coordinate.
        EXPECT_EQ(h.horizontal_resolution, c.x_max + 1) << c.mode;
        EXPECT_EQ(h.vertical_resolution, c.y_max + 1) << c.mode;
    }
    EXPECT_FALSE(kiv::picture_mode(7));
    EXPECT_FALSE(kiv::picture_mode(15));
}

TEST(ScreenPicture, MonochromeScreenOfOnesIsStoredAsRunsOfZeros) {
    const auto header = kiv::screen_picture_header(*kiv::picture_mode(6));
    const std::vector<std::uint8_t> screen(80 * 200, 0xFF);
    // With true as the last argument the bits are inverted on the way out, so FFh on the screen is
    // 00h in the file.
    const auto file = kiv::write_run_length_picture(header, screen, true);
    // Each row of 80 bytes: a run of 63 and a run of 17, of 00h.
    ASSERT_EQ(file.size(), 128u + 200u * 4u);
    // A count byte is C0h plus the length, at most 63, so 80 bytes need two runs. Runs end with
    // the row: carried across rows, the 16000 bytes would fit in 254 runs instead of 400.
    for (std::size_t at = 128; at < file.size(); at += 4) {
        ASSERT_EQ(file[at], 0xFF);
        ASSERT_EQ(file[at + 1], 0x00);
        ASSERT_EQ(file[at + 2], 0xC0 + 17);
        ASSERT_EQ(file[at + 3], 0x00);
    }
}

} // namespace
