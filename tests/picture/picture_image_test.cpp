// Whole pictures through the decoder to pixels: full screens of every kind the
// capture program writes, and the colours the viewer would set up for them.
#include "picture/picture_image.hpp"
#include "picture/colour_map.hpp"
#include "picture/picture_writer.hpp"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// The tests compute what they expect from the returned bytes themselves, so the seed only makes a
// run repeatable and no test depends on particular values. The last run is cut, so exactly n bytes
// come back.
Bytes random_bytes(std::size_t n, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> kind(0, 3), value(0, 255);
    Bytes out;
    // Runs as well as noise, so both kinds of code appear.
    while (out.size() < n) {
        const auto v = static_cast<std::uint8_t>(value(random));
        // About one draw in four gives a lone byte. The others run for 1 to 90 bytes, which goes
        // past the 63 that one count byte can hold, so long runs must be split.
        const std::size_t len = kind(random) == 0 ? 1 : static_cast<std::size_t>(value(random) % 90 + 1);
        out.insert(out.end(), std::min(len, n - out.size()), v);
    }
    return out;
}

// The source ends with this call, and the file is often a temporary of the caller, yet the tests
// go on reading the image. The result must therefore hold its own pixels.
kiv::PictureDecode decode(const Bytes& file, int mode) {
    kiv::MemorySource source(file);
    return kiv::decode_picture(source, mode);
}

TEST(PictureImage, FullEgaScreenWithItsPalette) {
    const auto mode = *kiv::picture_mode(16);
    auto header = kiv::screen_picture_header(mode);
    std::array<std::uint8_t, 16> registers{};
    // Sixteen different values, 63 down to 18, all within the six bits of an EGA register, so an
    // entry that is lost or swapped shows up.
    for (std::size_t k = 0; k < 16; ++k) registers[k] = static_cast<std::uint8_t>(63 - k * 3);
    header.colour_map = kiv::ega_colour_map(registers);
    // A row is four planes of 80 bytes one after another, 320 bytes in all, for 350 rows.
    const Bytes screen = random_bytes(350 * 4 * 80, 16);
    const auto result = decode(kiv::write_run_length_picture(header, screen, false), 16);
    ASSERT_EQ(result.error, kiv::PictureError::none);
    const auto& image = result.image;
    ASSERT_EQ(image.width, 640);
    ASSERT_EQ(image.height, 350);
    // The registers went into the header as colour levels, so this checks the way there and back.
    EXPECT_EQ(image.layout.ega_registers, registers);
    for (int y = 0; y < 350; y += 7) {
        // A step of 3 shares no factor with 8, so the samples still reach every bit position
        // within a byte.
        for (int x = 0; x < 640; x += 3) {
            std::uint8_t expected = 0;
            for (int p = 0; p < 4; ++p) {
                // Plane p supplies bit p of the pixel. For x = 10, y = 7, plane 2 the byte is 7 *
                // 320 + 2 * 80 + 1 = 2401, and its bit 5 becomes bit 2 of the value.
                const std::uint8_t byte = screen[std::size_t(y) * 320 + std::size_t(p) * 80 + std::size_t(x / 8)];
                expected = static_cast<std::uint8_t>(expected | (((byte >> (7 - x % 8)) & 1) << p));
            }
            ASSERT_EQ(image.value(x, y), expected) << x << "," << y;
            ASSERT_EQ(image.colour(x, y), kiv::ega_levels(registers[expected]));
        }
    }
}

TEST(PictureImage, VersionOtherThanFiveGetsTheDefaultColours) {
    auto header = kiv::screen_picture_header(*kiv::picture_mode(13));
    // Were this map used by mistake, every entry would be white and pixel 3 below would not come
    // out black.
    header.colour_map.fill(0xFF);
    header.version = 3;
    // With 0Fh in all four planes, each group of eight pixels is four of value 0 and then four of
    // value 15, hence the checks at x = 3 and x = 4.
    const auto result = decode(kiv::write_run_length_picture(header, Bytes(200 * 160, 0x0F), false), 13);
    ASSERT_EQ(result.error, kiv::PictureError::none);
    EXPECT_FALSE(result.image.layout.colour_map_valid);
    EXPECT_EQ(result.image.layout.ega_registers, kiv::default_ega_registers());
    EXPECT_EQ(result.image.colour(4, 0), kiv::rgbi_colour(15));
    EXPECT_EQ(result.image.colour(3, 0), kiv::Rgb{});

    auto cga = kiv::screen_picture_header(*kiv::picture_mode(4));
    cga.version = 2;
    const auto cga_result = decode(kiv::write_run_length_picture(cga, Bytes(200 * 80, 0x1B), false), 4);
    ASSERT_EQ(cga_result.error, kiv::PictureError::none);
    // 1Bh = pixels 0, 1, 2, 3 in the BIOS's colours: black, light cyan, light magenta, white.
    const kiv::Rgb expected[] = {kiv::rgbi_colour(0), kiv::rgbi_colour(11), kiv::rgbi_colour(13), kiv::rgbi_colour(15)};
    for (int x = 0; x < 4; ++x) EXPECT_EQ(cga_result.image.colour(x, 5), expected[x]) << x;
}

TEST(PictureImage, CgaPaletteFromTheColourMap) {
    struct Case {
        int mode;
        std::uint8_t colour_select;
        std::array<std::uint8_t, 4> colours;
    };
    // The low four bits of the select value are the background, 10h makes the other three colours
    // bright and 20h chooses palette 1. So 2Eh is background 14 with 3, 5, 7, and 30h is
    // background 0 with the same three raised by 8.
    const Case cases[] = {
        {4, 0x01, {1, 2, 4, 6}},    // blue background, palette 0
        {4, 0x30, {0, 11, 13, 15}}, // palette 1, bright
        {4, 0x2E, {14, 3, 5, 7}},   // yellow background, palette 1
        {5, 0x20, {0, 3, 4, 7}},    // colour burst off: cyan, red, white
    };
    for (const auto& c : cases) {
        auto header = kiv::screen_picture_header(*kiv::picture_mode(c.mode));
        const auto map = kiv::cga_map_bytes(c.colour_select, c.mode);
        // A CGA picture keeps only two bytes in the map: the background in the first, and the
        // palette choice in the fourth, where the second RGB triple would start.
        header.colour_map[0] = map.background;
        header.colour_map[3] = map.select;
        const auto result = decode(kiv::write_run_length_picture(header, Bytes(200 * 80, 0x1B), false), c.mode);
        ASSERT_EQ(result.error, kiv::PictureError::none);
        // Every stored byte is 1Bh, so pixels 8 to 11, the third byte of a row, again hold 0, 1,
        // 2, 3. Row 199 is the last one.
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(result.image.colour(x + 8, 199), kiv::rgbi_colour(c.colours[std::size_t(x)]))
                << "select " << int{c.colour_select} << " pixel " << x;
    }
}

TEST(PictureImage, ModeSixShowsTheComplementOfTheStoredBytes) {
    auto header = kiv::screen_picture_header(*kiv::picture_mode(6));
    // In mode 6 the low four bits of the select value colour the set pixels, while clear pixels
    // stay black.
    header.colour_map[0] = kiv::cga_map_bytes(0x0E, 6).background; // yellow foreground
    const Bytes screen = random_bytes(200 * 80, 6);
    const Bytes file = kiv::write_run_length_picture(header, screen, true);
    // The stored data is the complement of what was on the screen...
    kiv::MemorySource raw_source(file);
    Bytes buffer(100), stored(80);
    kiv::RunLengthDecoder raw(raw_source, buffer);
    // The row data starts right after the 128-byte PCX header.
    raw.restart(128);
    ASSERT_EQ(raw.produce(stored), 80u);
    // The complement is computed as an int, so it must be narrowed first: ~5Ah is -91, not A5h.
    EXPECT_EQ(stored[0], static_cast<std::uint8_t>(~screen[0]));
    // ...and the picture shows the screen again.
    const auto result = decode(file, 6);
    ASSERT_EQ(result.error, kiv::PictureError::none);
    for (int y = 0; y < 200; y += 13)
        for (int x = 0; x < 640; ++x) {
            const int bit = (screen[std::size_t(y) * 80 + std::size_t(x / 8)] >> (7 - x % 8)) & 1;
            ASSERT_EQ(result.image.value(x, y), bit);
            ASSERT_EQ(result.image.colour(x, y), bit ? kiv::rgbi_colour(14) : kiv::Rgb{});
        }
}

TEST(PictureImage, HerculesScreenHasNoColourMap) {
    auto header = kiv::screen_picture_header(*kiv::picture_mode(20));
    // A map that should have no effect: if it were read, the pixel below could not be pure white
    // or black.
    header.colour_map.fill(0x12);
    const Bytes screen = random_bytes(348 * 90, 20);
    const auto result = decode(kiv::write_run_length_picture(header, screen, false), 20);
    ASSERT_EQ(result.error, kiv::PictureError::none);
    ASSERT_EQ(result.image.width, 720);
    // Pixel 719 is bit 0 of byte 89 in row 347, the very last bit of the data, so a picture cut
    // short or shifted fails here.
    const int bit = screen[347 * 90 + 89] & 1;
    EXPECT_EQ(result.image.value(719, 347), bit);
    EXPECT_EQ(result.image.colour(719, 347), bit ? (kiv::Rgb{0xFF, 0xFF, 0xFF}) : kiv::Rgb{});
}

TEST(PictureImage, VgaCaptureFile) {
    kiv::CaptureHeader header;
    // Red holds the low six bits of k and green the high six, so all 256 entries differ while each
    // level stays within the DAC's 0 to 63. Entry 200, for example, is 8, 50, 55.
    for (std::size_t k = 0; k < 256; ++k) {
        header.colour_table[3 * k] = static_cast<std::uint8_t>(k & 63);
        header.colour_table[3 * k + 1] = static_cast<std::uint8_t>((k >> 2) & 63);
        header.colour_table[3 * k + 2] = static_cast<std::uint8_t>(63 - (k & 63));
    }
    const Bytes pixels = random_bytes(320 * 200, 19);
    const auto result = decode(kiv::write_capture_picture(header, pixels), 19);
    ASSERT_EQ(result.error, kiv::PictureError::none);
    ASSERT_EQ(result.image.width, 320);
    ASSERT_EQ(result.image.height, 200);
    EXPECT_EQ(result.image.pixels, pixels);
    const std::uint8_t v = pixels[12345];
    // One byte is one pixel, so offset 12345 is x = 185, y = 38. The expected levels repeat the
    // formula that filled the table.
    EXPECT_EQ(result.image.colour(12345 % 320, 12345 / 320),
              kiv::dac_colour(static_cast<std::uint8_t>(v & 63), static_cast<std::uint8_t>((v >> 2) & 63),
                              static_cast<std::uint8_t>(63 - (v & 63))));
    // A run-length file is no mode 19 picture, and the reverse.
    const auto ega =
        kiv::write_run_length_picture(kiv::screen_picture_header(*kiv::picture_mode(13)), Bytes(40 * 4), false);
    // The mode decides which file format is accepted, and each direction has its own error.
    EXPECT_EQ(decode(ega, 19).error, kiv::PictureError::not_capture_file);
    EXPECT_EQ(decode(kiv::write_capture_picture(header, pixels), 13).error, kiv::PictureError::not_run_length);
}

TEST(PictureImage, WindowInsideTheRowsAndOddWidths) {
    // 21 pixels of 2 bits in 6 stored bytes per row; the padding pixels are not shown.
    kiv::PictureHeader header;
    header.bits_per_pixel = 2;
    // Both window limits are inclusive: 100 to 120 is 21 pixels and 10 to 12 is 3 rows. The image
    // itself is addressed from 0, wherever the window lies.
    header.x_min = 100;
    header.y_min = 10;
    header.x_max = 120;
    header.y_max = 12;
    header.bytes_per_line = 6;
    const Bytes rows{0xE4, 0xE4, 0xE4, 0xE4, 0xE4, 0xFF, 0x00, 0x00, 0x00,
                     0x00, 0x00, 0x40, 0x1B, 0x1B, 0x1B, 0x1B, 0x1B, 0x1B};
    const auto result = decode(kiv::write_run_length_picture(header, rows, false), 4);
    ASSERT_EQ(result.error, kiv::PictureError::none);
    ASSERT_EQ(result.image.width, 21);
    ASSERT_EQ(result.image.height, 3);
    // E4h is 11 10 01 00, so the leftmost pixel comes from the top two bits.
    EXPECT_EQ(result.image.value(0, 0), 3);
    EXPECT_EQ(result.image.value(3, 0), 0);
    // Pixel 20 is the top two bits of the sixth byte: 3 from FFh, 1 from 40h in the next row and 0
    // from 1Bh in the last. The six bits after it are padding.
    EXPECT_EQ(result.image.value(20, 0), 3);
    EXPECT_EQ(result.image.value(20, 1), 1);
    EXPECT_EQ(result.image.value(19, 1), 0);
    EXPECT_EQ(result.image.value(20, 2), 0);
    // Three bytes per visible pixel, 189 in all, with no row padding.
    EXPECT_EQ(result.image.rgb().size(), 21u * 3u * 3u);
}

} // namespace
