// Damaged and lying picture files must fail with an error value, never read
// or write out of bounds (the sanitizer build runs these too).
#include "picture/picture_image.hpp"
#include "picture/picture_writer.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using kiv::PictureError;

// A small sound 4-plane picture, 20 x 6 pixels, 3 bytes per plane row.
Bytes sound_picture() {
    // The window is 20 pixels wide, so 3 bytes per plane row leave 4 spare bits at the end. One
    // row takes 4 planes of 3 bytes, 12 bytes in all, and 6 rows make 72.
    kiv::PictureHeader h;
    h.x_max = 19;
    h.y_max = 5;
    h.planes = 4;
    h.bytes_per_line = 3;
    Bytes rows(6 * 12);
    // 37 is odd, so the 72 values all differ and no run is longer than one byte. Some have both
    // top bits set, such as 222 at i = 6, and need a count byte of their own to be told from a
    // count.
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<std::uint8_t>(i * 37 % 256);
    return kiv::write_run_length_picture(h, rows, false);
}

// A window of 10 x 5 with one byte per pixel: 780 header bytes and 50 pixels make 830. Capture
// pixels are stored plainly, so C7h is a value here, not a count.
Bytes sound_capture() {
    kiv::CaptureHeader h;
    h.x_max = 9;
    h.y_max = 4;
    return kiv::write_capture_picture(h, Bytes(50, 0xC7));
}

// Stores the low byte first. Negative values go in as two's complement: -1 becomes FF FF and
// -32768 becomes 00 80. There is no range check, so at + 1 must lie inside the vector.
void put16(Bytes& b, std::size_t at, int v) {
    b[at] = static_cast<std::uint8_t>(v & 0xFF);
    b[at + 1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
}

PictureError decode_error(const Bytes& file, int mode) {
    kiv::MemorySource source(file);
    return kiv::decode_picture(source, mode).error;
}

// Each case breaks one rule and keeps the others, so that only one error fits. Two bytes per row
// hold 16 of the 20 pixels and give bad_window, while 600 bytes are enough for 4001 pixels, so
// that file fails later, as truncated.
TEST(DamagedPicture, EachDamageHasItsError) {
    struct Case {
        const char* what;
        int mode;
        // A function rather than stored bytes: each case builds its own sound file and damages
        // that, so no damage carries over to the next case.
        std::function<Bytes()> file;
        PictureError error;
    };
    // clang-format off
    const Case cases[] = {
        {"sound file", 16, [] { return sound_picture(); }, PictureError::none},
        {"empty file", 16, [] { return Bytes{}; }, PictureError::short_header},
        {"67 header bytes", 16, [] { auto b = sound_picture(); b.resize(67); return b; }, PictureError::short_header},
        {"68 header bytes and no data", 16, [] { auto b = sound_picture(); b.resize(68); return b; }, PictureError::truncated},
        {"data ends inside a row", 16, [] { auto b = sound_picture(); b.resize(b.size() - 5); return b; }, PictureError::truncated},
        {"count byte ends the file", 16, [] { auto b = sound_picture(); b.resize(128); b.push_back(0xC4); return b; }, PictureError::truncated},
        {"wrong manufacturer", 16, [] { auto b = sound_picture(); b[0] = 0x0B; return b; }, PictureError::not_run_length},
        {"uncompressed", 16, [] { auto b = sound_picture(); b[2] = 0; return b; }, PictureError::not_run_length},
        {"no planes", 16, [] { auto b = sound_picture(); b[65] = 0; return b; }, PictureError::unsuitable_mode},
        {"three planes", 16, [] { auto b = sound_picture(); b[65] = 3; return b; }, PictureError::unsuitable_mode},
        {"zero bits per pixel", 16, [] { auto b = sound_picture(); b[3] = 0; return b; }, PictureError::unsuitable_mode},
        {"four planes in a CGA mode", 4, [] { return sound_picture(); }, PictureError::unsuitable_mode},
        {"a mode no picture uses", 7, [] { return sound_picture(); }, PictureError::unsuitable_mode},
        {"no bytes per line", 16, [] { auto b = sound_picture(); put16(b, 66, 0); return b; }, PictureError::bad_window},
        {"rows shorter than the window", 16, [] { auto b = sound_picture(); put16(b, 66, 2); return b; }, PictureError::bad_window},
        {"maximum below minimum", 16, [] { auto b = sound_picture(); put16(b, 8, -1); return b; }, PictureError::bad_window},
        {"window of 65536 x 65536", 16,
         [] {
             // Offsets 4, 6, 8 and 10 hold x_min, y_min, x_max and y_max. Each side is 32767 +
             // 32768 + 1 = 65536, and the pixel count of 2^32 would wrap to 0 in 32 bits. The row
             // length of 65535 bytes is wide enough, so bad_window does not apply.
             auto b = sound_picture();
             put16(b, 4, -32768); put16(b, 8, 32767); put16(b, 6, -32768); put16(b, 10, 32767);
             put16(b, 66, 0xFFFF);
             return b;
         },
         PictureError::too_large},
        {"huge rows, little data", 16,
         [] { auto b = sound_picture(); put16(b, 8, 4000); put16(b, 10, 3000); put16(b, 66, 600); return b; },
         PictureError::truncated},
        {"sound capture file", 19, [] { return sound_capture(); }, PictureError::none},
        {"capture file without its magic", 19, [] { auto b = sound_capture(); b[3] = '1'; return b; }, PictureError::not_capture_file},
        {"capture header cut short", 19, [] { auto b = sound_capture(); b.resize(779); return b; }, PictureError::short_header},
        {"three bytes of a capture file", 19, [] { return Bytes{'K', 'I', 'V'}; }, PictureError::short_header},
        {"capture pixels cut short", 19, [] { auto b = sound_capture(); b.pop_back(); return b; }, PictureError::truncated},
        {"capture window empty", 19, [] { auto b = sound_capture(); put16(b, 8, -5); return b; }, PictureError::bad_window},
        {"capture window lying", 19, [] { auto b = sound_capture(); put16(b, 8, 32767); put16(b, 10, 400); return b; }, PictureError::truncated},
    };
    // clang-format on
    for (const auto& c : cases) EXPECT_EQ(decode_error(c.file(), c.mode), c.error) << c.what;
}

TEST(DamagedPicture, TruncatedDataKeepsTheCompleteRows) {
    auto file = sound_picture();
    kiv::MemorySource whole_source(file);
    const auto whole = kiv::decode_picture(whole_source, 16);
    ASSERT_EQ(whole.error, PictureError::none);
    // A row holds 12 differing bytes and so takes at least 12 in the file. Cutting 3 therefore
    // touches the last row only.
    file.resize(file.size() - 3);
    kiv::MemorySource source(file);
    const auto cut = kiv::decode_picture(source, 16);
    ASSERT_EQ(cut.error, PictureError::truncated);
    // A truncated image keeps its full size of 120 pixels. This must be asserted first, because
    // std::equal below gets no end for the second range and reads 100 pixels from it.
    ASSERT_EQ(cut.image.pixels.size(), whole.image.pixels.size());
    // The last row lost its end; the rows before it are whole.
    EXPECT_TRUE(std::equal(whole.image.pixels.begin(), whole.image.pixels.end() - 20, cut.image.pixels.begin()));
}

TEST(DamagedPicture, EveryPrefixAndRandomDamageFailsCleanly) {
    const Bytes files[] = {sound_picture(), sound_capture()};
    const int modes[] = {16, 19};
    for (std::size_t f = 0; f < 2; ++f) {
        const Bytes& sound = files[f];
        // n stops one short of the full size, since the complete file decodes without error.
        for (std::size_t n = 0; n < sound.size(); ++n) {
            const Bytes prefix(sound.begin(), sound.begin() + static_cast<std::ptrdiff_t>(n));
            EXPECT_NE(decode_error(prefix, modes[f]), PictureError::none) << "prefix " << n;
        }
        // Fixed seeds, 7 and 8, so a failing trial comes up again on the next run with the same
        // library.
        std::mt19937 random(static_cast<unsigned>(f + 7));
        std::uniform_int_distribution<std::size_t> where(0, sound.size() - 1);
        std::uniform_int_distribution<int> value(0, 255), count(1, 6);
        for (int trial = 0; trial < 3000; ++trial) {
            Bytes damaged = sound;
            // The count is drawn once per trial. The remainder by 90 aims the damage at the
            // headers, where a change can alter the window or layout; uniform positions would
            // mostly hit colour table bytes in the capture file.
            for (int k = count(random); k > 0; --k)
                damaged[std::min(where(random) % 90, damaged.size() - 1)] = static_cast<std::uint8_t>(value(random));
            kiv::MemorySource source(damaged);
            const auto result = kiv::decode_picture(source, modes[f]);
            // Damage may hit a byte that does not matter, so none is a valid outcome. These two
            // results carry an image, which must match its own window; with any other error the
            // pixels must be empty.
            if (result.error == PictureError::none || result.error == PictureError::truncated) {
                ASSERT_EQ(result.image.pixels.size(),
                          std::size_t(result.image.width) * std::size_t(result.image.height));
                // Pixel values are colour numbers, so each must stay below the colour count of the
                // layout.
                for (std::uint8_t v : result.image.pixels) ASSERT_LT(v, result.image.layout.colour_count);
            } else {
                EXPECT_TRUE(result.image.pixels.empty());
            }
        }
    }
}

} // namespace
