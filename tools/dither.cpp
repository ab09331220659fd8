// The nearest colour is searched in full for small palettes; for 256 colours
// a table over 5 bits a component remembers each answer.
#include "tools/dither.hpp"

#include "tools/mode_palette.hpp"

#include <algorithm>
#include <array>
#include <limits>

namespace kiv {

namespace {

// Maps an image to palette indices in one pass, left to right and top to bottom. dither adds to
// each pixel the error its neighbours left, asks a Nearest for the closest colour and shares out
// what is still wrong. The Nearest lives for one call, so its remembered answers belong to a
// single palette, which it refers to and does not copy.
class Nearest {
public:
    explicit Nearest(std::span<const Rgb> colours) : colours_(colours) { cache_.fill(-1); }

    std::uint8_t operator()(int r, int g, int b) {
        if (colours_.size() <= 16) return search(r, g, b);
        const std::size_t key = static_cast<std::size_t>((r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
        // The search uses the middle of a cell eight values wide, so the answer does not depend on
        // which colour asked first: red 200 to 207 all search as 204. -1 marks a cell not yet
        // searched.
        if (cache_[key] < 0) cache_[key] = search((r & ~7) | 4, (g & ~7) | 4, (b & ~7) | 4);
        return static_cast<std::uint8_t>(cache_[key]);
    }

private:
    std::uint8_t search(int r, int g, int b) const {
        std::size_t best = 0;
        int best_d = std::numeric_limits<int>::max();
        for (std::size_t i = 0; i < colours_.size(); ++i) {
            const int d = colour_distance(colours_[i], r, g, b);
            // On a tie the lower index wins.
            if (d < best_d) {
                best_d = d;
                best = i;
            }
        }
        return static_cast<std::uint8_t>(best);
    }

    std::span<const Rgb> colours_;
    std::array<std::int16_t, 32768> cache_{};
};

} // namespace

std::vector<std::uint8_t> dither(const RgbImage& image, std::span<const Rgb> colours) {
    const int w = image.width;
    const int h = image.height;
    std::vector<std::uint8_t> out(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
    if (colours.empty() || w <= 0 || h <= 0) return out;
    Nearest nearest(colours);
    // Errors in sixteenths, for this row and the next, one pixel of margin each side.
    const std::size_t row = static_cast<std::size_t>(w + 2) * 3;
    std::vector<int> here(row, 0), next(row, 0);
    for (int y = 0; y < h; ++y) {
        // After a swap this row holds errors already used, which must go before new ones are
        // added.
        std::fill(next.begin(), next.end(), 0);
        for (int x = 0; x < w; ++x) {
            const std::uint8_t* p = image.pixel(x, y);
            const std::size_t at = static_cast<std::size_t>(x + 1) * 3;
            int want[3];
            for (int k = 0; k < 3; ++k)
                want[k] = std::clamp(p[k] + here[at + static_cast<std::size_t>(k)] / 16, 0, 255);
            const std::uint8_t v = nearest(want[0], want[1], want[2]);
            out[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)] = v;
            const Rgb& c = colours[v];
            const int got[3] = {c.red, c.green, c.blue};
            for (std::size_t k = 0; k < 3; ++k) {
                // The shares add up to 16. With want 100 and got 80, e is 20: the right pixel gets
                // 140, worth 140 / 16 = 8, and the three below get 60, 100 and 20. The margin
                // takes shares that fall off the sides.
                const int e = want[k] - got[k];
                here[at + 3 + k] += e * 7;
                next[at - 3 + k] += e * 3;
                next[at + k] += e * 5;
                next[at + 3 + k] += e * 1;
            }
        }
        here.swap(next);
    }
    return out;
}

} // namespace kiv
