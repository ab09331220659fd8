// The decoder against a reference decoder from the distribution (pcxtoppm of
// netpbm) on the PCX files other programs wrote. The test skips itself when
// either the tool or the sample files are missing.
//
// The two disagree on colour by design, so the comparison is in two steps:
// - Pixel values, exactly. Each file is copied with a colour map of sixteen
//   distinct colours and version 5; the reference's output of that copy gives
//   every pixel's value back. Ours must be the same, except that in mode 6
//   the viewer shows the complement of the stored bits (the capture program
//   stores that mode inverted), so there ours is 1 - value.
// - Colours, where both read the colour map the same way: 16-colour pictures
//   of version 5. The reference shows the map's levels as they are; the viewer
//   loads them into EGA palette registers, which keep only level bits 6 and 5,
//   so ours must equal the reference's colour put through that register.
//   CGA pictures are not comparable: their map holds the colour-select value
//   (background and palette), which the reference reads as RGB triples.
#include "picture/byte_source.hpp"
#include "picture/colour_map.hpp"
#include "picture/picture_header.hpp"
#include "picture/picture_image.hpp"
#include "tests/support/file_bytes.hpp"
#include "tests/support/run_command.hpp"
#include "tests/support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

std::optional<fs::path> find_on_path(const std::string& tool) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        const fs::path candidate = fs::path(dir.empty() ? "." : dir) / tool;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return std::nullopt;
}

using kiv::test::read_bytes;

struct Ppm {
    int width = 0, height = 0;
    Bytes rgb;
};

// Reads a binary PPM with maxval 255.
std::optional<Ppm> parse_ppm(const Bytes& data) {
    std::size_t at = 0;
    auto token = [&]() -> std::string {
        while (at < data.size() && (std::isspace(data[at]) || data[at] == '#')) {
            if (data[at] == '#')
                while (at < data.size() && data[at] != '\n') ++at;
            else ++at;
        }
        std::string t;
        while (at < data.size() && !std::isspace(data[at])) t.push_back(static_cast<char>(data[at++]));
        return t;
    };
    if (token() != "P6") return std::nullopt;
    Ppm ppm;
    ppm.width = std::atoi(token().c_str());
    ppm.height = std::atoi(token().c_str());
    if (token() != "255" || ppm.width <= 0 || ppm.height <= 0) return std::nullopt;
    ++at; // the single whitespace before the pixels
    const std::size_t size = std::size_t(ppm.width) * std::size_t(ppm.height) * 3;
    if (data.size() < at + size) return std::nullopt;
    ppm.rgb.assign(data.begin() + static_cast<std::ptrdiff_t>(at),
                   data.begin() + static_cast<std::ptrdiff_t>(at + size));
    return ppm;
}

class ReferenceDecoder : public ::testing::Test {
protected:
    void SetUp() override {
        corpus = fs::path(KIV_CORPUS) / "pcx";
        if (!fs::is_directory(corpus)) GTEST_SKIP() << "no sample pictures at " << corpus;
        auto found = find_on_path("pcxtoppm");
        if (!found) GTEST_SKIP() << "pcxtoppm (netpbm) not installed";
        tool = *found;
        ASSERT_FALSE(work.empty());
    }

    std::optional<Ppm> reference(const Bytes& pcx) {
        const fs::path in = work / "in.pcx", out = work / "out.ppm";
        std::ofstream(in, std::ios::binary)
            .write(reinterpret_cast<const char*>(pcx.data()), static_cast<std::streamsize>(pcx.size()));
        fs::remove(out);
        const std::string command = kiv::test::quoted(tool.string()) + " " + kiv::test::quoted(in.string()) + " > " +
                                    kiv::test::quoted(out.string());
        if (kiv::test::run_command(command).status != 0) return std::nullopt;
        return parse_ppm(read_bytes(out));
    }

    kiv::test::TempDir temp{"kiv-reference"};
    fs::path corpus, tool, work = temp.path();
};

kiv::Rgb synthetic_colour(std::size_t k) {
    return {static_cast<std::uint8_t>(k * 16 + 1), static_cast<std::uint8_t>(255 - k * 16),
            static_cast<std::uint8_t>(k * 8 + 3)};
}

// The modes a picture's planes and bits suit.
std::vector<int> modes_for(const kiv::PictureHeader& h) {
    if (h.planes == 4 && h.bits_per_pixel == 1) return {13, 14, 16, 18};
    if (h.planes == 1 && h.bits_per_pixel == 2) return {4, 5};
    if (h.planes == 1 && h.bits_per_pixel == 1) return {6, 20};
    return {};
}

TEST_F(ReferenceDecoder, SamplePicturesMatchPixelForPixel) {
    int compared = 0, refused = 0;
    for (const auto& entry : fs::directory_iterator(corpus)) {
        const std::string name = entry.path().filename().string();
        SCOPED_TRACE(name);
        const Bytes file = read_bytes(entry.path());
        const auto header = kiv::decode_picture_header(file);
        ASSERT_TRUE(header);
        const std::vector<int> modes = modes_for(*header);
        if (modes.empty() || !kiv::is_run_length_picture(file)) {
            // No video mode shows these (uncompressed, three planes, packed
            // 4-bit pixels): every mode must refuse them cleanly.
            for (int mode : {4, 5, 6, 13, 14, 16, 18, 19, 20}) {
                kiv::MemorySource source(file);
                EXPECT_NE(kiv::decode_picture(source, mode).error, kiv::PictureError::none) << "mode " << mode;
            }
            ++refused;
            continue;
        }

        Bytes marked = file;
        marked[1] = kiv::picture_version_with_map;
        for (std::size_t k = 0; k < 16; ++k) {
            const kiv::Rgb c = synthetic_colour(k);
            marked[16 + 3 * k] = c.red;
            marked[17 + 3 * k] = c.green;
            marked[18 + 3 * k] = c.blue;
        }
        const auto values = reference(marked);
        ASSERT_TRUE(values) << "reference failed";
        const auto plain = reference(file);
        ASSERT_TRUE(plain) << "reference failed";

        for (int mode : modes) {
            SCOPED_TRACE("mode " + std::to_string(mode));
            kiv::MemorySource source(file);
            const auto ours = kiv::decode_picture(source, mode);
            ASSERT_EQ(ours.error, kiv::PictureError::none) << kiv::describe(ours.error);
            ASSERT_EQ(ours.image.width, values->width);
            ASSERT_EQ(ours.image.height, values->height);
            const bool compare_colours = header->planes == 4 && header->version == kiv::picture_version_with_map;
            for (int y = 0; y < ours.image.height; ++y) {
                for (int x = 0; x < ours.image.width; ++x) {
                    const std::size_t at = (std::size_t(y) * std::size_t(values->width) + std::size_t(x)) * 3;
                    const kiv::Rgb marked_colour{values->rgb[at], values->rgb[at + 1], values->rgb[at + 2]};
                    std::size_t value = 16;
                    for (std::size_t k = 0; k < 16; ++k)
                        if (synthetic_colour(k) == marked_colour) value = k;
                    ASSERT_LT(value, 16u) << "reference colour not from the map at " << x << "," << y;
                    const std::size_t expected = mode == 6 ? 1 - value : value;
                    ASSERT_EQ(ours.image.value(x, y), expected) << "pixel " << x << "," << y;
                    if (compare_colours) {
                        const kiv::Rgb shown{plain->rgb[at], plain->rgb[at + 1], plain->rgb[at + 2]};
                        ASSERT_EQ(ours.image.colour(x, y), kiv::ega_colour(kiv::ega_register_from_levels(shown)))
                            << "colour " << x << "," << y;
                    }
                }
            }
            ++compared;
        }
    }
    // The sample folder holds pictures of every shown kind and some that no mode shows.
    EXPECT_GE(compared, 6);
    EXPECT_GE(refused, 1);
}

} // namespace
