// Palette choice. The CGA sets are few enough to try each against a sample
// of the image; the EGA and DAC palettes come from a median cut of the
// sample, snapped to the colours the hardware can show.
#include "tools/mode_palette.hpp"

#include "tools/dither.hpp"

#include <algorithm>
#include <limits>

namespace kiv {

namespace {

// At most about 65 000 pixels, spread over the whole image.
std::vector<Rgb> sample_pixels(const RgbImage& image) {
    std::vector<Rgb> out;
    const std::size_t total = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
    // An image of up to 129999 pixels is taken whole. One of 640 by 480 has 307200 pixels, so the
    // step is 4 and 76800 are taken.
    const std::size_t step = std::max<std::size_t>(1, total / 65000);
    for (std::size_t i = 0; i < total; i += step)
        out.push_back(Rgb{image.rgb[i * 3], image.rgb[i * 3 + 1], image.rgb[i * 3 + 2]});
    return out;
}

std::vector<Rgb> cga_colours(std::uint8_t select, int mode) {
    const CgaMapBytes bytes = cga_map_bytes(select, mode);
    const CgaColours set = cga_colours_from_map(bytes.background, bytes.select);
    // Mode 6 has two pixel values: 0 is black, and 1 shows the colour that the set carries as its
    // background.
    if (mode == 6) return {Rgb{0, 0, 0}, rgbi_colour(static_cast<std::uint8_t>(set.background & 0x0F))};
    std::vector<Rgb> out;
    for (std::uint8_t c : cga_pixel_colours(set, mode)) out.push_back(rgbi_colour(c));
    return out;
}

// How well a palette renders the image once dithered: the error of 4 x 4
// block averages (what the eye sees), plus a little of each pixel's own
// error (the noise).
long long dithered_error(const RgbImage& small, const std::vector<Rgb>& colours) {
    // One palette index per pixel, row by row, in the order of the colours given.
    const std::vector<std::uint8_t> values = dither(small, colours);
    long long sum = 0;
    // Only whole blocks count: of a copy 50 rows high the last 2 rows are left out.
    for (int by = 0; by + 4 <= small.height; by += 4)
        for (int bx = 0; bx + 4 <= small.width; bx += 4) {
            int want[3] = {0, 0, 0}, got[3] = {0, 0, 0};
            for (int y = by; y < by + 4; ++y)
                for (int x = bx; x < bx + 4; ++x) {
                    const std::uint8_t* px = small.pixel(x, y);
                    const Rgb& c = colours[values[static_cast<std::size_t>(y) * static_cast<std::size_t>(small.width) +
                                                  static_cast<std::size_t>(x)]];
                    want[0] += px[0];
                    want[1] += px[1];
                    want[2] += px[2];
                    got[0] += c.red;
                    got[1] += c.green;
                    got[2] += c.blue;
                    // A sixteenth per pixel adds up to the block's mean pixel error, while the
                    // error of the averages below is taken 16 times. For a block of grey 128, half
                    // black and half white pixels cost 146304 + 144, all black ones 147456 +
                    // 2359296, so the mixture wins although its pixels are hardly closer.
                    sum += colour_distance(c, px[0], px[1], px[2]) / 16;
                }
            sum += colour_distance(Rgb{static_cast<std::uint8_t>(got[0] / 16), static_cast<std::uint8_t>(got[1] / 16),
                                       static_cast<std::uint8_t>(got[2] / 16)},
                                   want[0] / 16, want[1] / 16, want[2] / 16) *
                   16;
        }
    return sum;
}

// Modes 4 and 5: background, intensity and (mode 4) palette select; mode 6:
// the foreground (black would hide the picture). Each candidate is tried on
// a small copy of the image.
void choose_cga(const RgbImage& image, ModePalette& p) {
    // Each candidate needs a dithering of its own, up to 64 of them, so the trials run on a copy
    // fitted to 96 by 96.
    const RgbImage small = scale_to_fit(image, 96, 96);
    std::vector<std::uint8_t> candidates;
    if (p.mode == 6) {
        for (std::uint8_t fg = 1; fg < 16; ++fg) candidates.push_back(fg);
    } else {
        for (std::uint8_t v = 0; v < 0x40; ++v)
            if (p.mode == 4 || (v & 0x20) == 0) candidates.push_back(v);
    }
    long long best = std::numeric_limits<long long>::max();
    for (std::uint8_t v : candidates) {
        auto colours = cga_colours(v, p.mode);
        const long long e = dithered_error(small, colours);
        // Strictly less, so among equal candidates the lowest value stays.
        if (e < best) {
            best = e;
            p.colour_select = v;
            p.colours = std::move(colours);
        }
    }
}

// Index of the closest colour; the lowest index wins a tie.
int nearest(const std::vector<Rgb>& colours, const Rgb& c) {
    int best = 0;
    int best_d = std::numeric_limits<int>::max();
    for (std::size_t i = 0; i < colours.size(); ++i) {
        const int d = colour_distance(colours[i], c.red, c.green, c.blue);
        if (d < best_d) {
            best_d = d;
            best = static_cast<int>(i);
        }
    }
    return best;
}

// Sixteen of the 64 EGA colours: the median-cut colours snapped to the
// nearest free EGA colour, then a few rounds of moving each to the mean of
// the samples nearest to it.
void choose_ega(const std::vector<Rgb>& samples, ModePalette& p) {
    std::vector<Rgb> ega;
    for (std::uint8_t v = 0; v < 64; ++v) ega.push_back(ega_colour(v));
    std::vector<Rgb> centres = median_cut(samples, 16);
    // Turns up to 16 wanted colours into exactly 16 different register values. Earlier colours
    // choose first, so a later one may have to take its second nearest.
    auto snap = [&](const std::vector<Rgb>& wanted) {
        std::array<bool, 64> used{};
        std::vector<std::uint8_t> regs;
        for (const Rgb& c : wanted) {
            int best = -1;
            int best_d = std::numeric_limits<int>::max();
            for (int v = 0; v < 64; ++v) {
                if (used[static_cast<std::size_t>(v)]) continue;
                const int d = colour_distance(ega[static_cast<std::size_t>(v)], c.red, c.green, c.blue);
                if (d < best_d) {
                    best_d = d;
                    best = v;
                }
            }
            // A free value was always found, since at most 15 of the 64 are taken by then.
            used[static_cast<std::size_t>(best)] = true;
            regs.push_back(static_cast<std::uint8_t>(best));
        }
        // Slots the image did not need keep the mode's usual colours.
        for (std::uint8_t d : default_ega_registers()) {
            if (regs.size() == 16) break;
            if (!used[d]) {
                used[d] = true;
                regs.push_back(d);
            }
        }
        for (std::uint8_t v = 0; regs.size() < 16; ++v)
            if (!used[v]) {
                used[v] = true;
                regs.push_back(v);
            }
        return regs;
    };
    std::vector<std::uint8_t> regs = snap(centres);
    // Each round gives the samples to their nearest register colour, averages each group and snaps
    // the averages again. Snapping can undo a move, so the number of rounds is fixed instead of
    // waiting for the colours to settle.
    for (int round = 0; round < 4; ++round) {
        std::vector<Rgb> colours;
        for (std::uint8_t r : regs) colours.push_back(ega_colour(r));
        // Sums of red, green and blue, then the number of samples.
        std::vector<std::array<long long, 4>> sums(16, {0, 0, 0, 0});
        for (const Rgb& s : samples) {
            auto& sum = sums[static_cast<std::size_t>(nearest(colours, s))];
            sum[0] += s.red;
            sum[1] += s.green;
            sum[2] += s.blue;
            ++sum[3];
        }
        std::vector<Rgb> wanted;
        for (const auto& sum : sums)
            if (sum[3] > 0)
                wanted.push_back(Rgb{static_cast<std::uint8_t>(sum[0] / sum[3]),
                                     static_cast<std::uint8_t>(sum[1] / sum[3]),
                                     static_cast<std::uint8_t>(sum[2] / sum[3])});
        regs = snap(wanted);
    }
    // Pixel value k shows register k.
    for (std::size_t k = 0; k < 16; ++k) {
        p.ega_registers[k] = regs[k];
        p.colours.push_back(ega_colour(regs[k]));
    }
}

void choose_dac(const std::vector<Rgb>& samples, ModePalette& p) {
    const std::vector<Rgb> centres = median_cut(samples, 256);
    // Scales 0..255 to the DAC's 0..63, rounded: 128 gives 8191 / 255 = 32, and 255 gives 63.
    auto six = [](std::uint8_t v) { return static_cast<std::uint8_t>((v * 63 + 127) / 255); };
    for (std::size_t k = 0; k < 256; ++k) {
        const Rgb c = k < centres.size() ? centres[k] : Rgb{};
        p.dac[k * 3] = six(c.red);
        p.dac[k * 3 + 1] = six(c.green);
        p.dac[k * 3 + 2] = six(c.blue);
        // Holds the shade after rounding to six bits, not the centre itself, so pixels are matched
        // to what is shown. Registers past the last centre are black in the DAC and have no entry
        // here, which keeps index k equal to register k.
        if (k < centres.size()) p.colours.push_back(dac_colour(p.dac[k * 3], p.dac[k * 3 + 1], p.dac[k * 3 + 2]));
    }
}

} // namespace

// Squared distance with green weighted most and blue least. No root is taken, as only comparisons
// and sums use it; the largest value, 9 * 255 * 255 = 585225, fits an int.
int colour_distance(const Rgb& a, int r, int g, int b) {
    const int dr = a.red - r, dg = a.green - g, db = a.blue - b;
    return 3 * dr * dr + 4 * dg * dg + 2 * db * db;
}

// choose_palette makes no such check itself and treats a mode it does not name as an EGA one, so
// callers should ask here first.
bool picture_mode_supported(int mode) {
    switch (mode) {
    case 4:
    case 5:
    case 6:
    case 13:
    case 14:
    case 16:
    case 18:
    case 19: return true;
    default: return false;
    }
}

// Splits the samples into boxes, ranges of the one vector, and returns the mean of each. Samples
// are taken by value because they get sorted. The result has at most count colours, fewer when the
// samples hold fewer different ones, in the order the boxes arose.
std::vector<Rgb> median_cut(std::vector<Rgb> samples, std::size_t count) {
    struct Box {
        std::size_t begin, end;
        int span = 0;    // range of the widest component
        int channel = 0; // which component that is
    };
    if (samples.empty() || count == 0) return {};
    auto channel = [](const Rgb& c, int k) { return k == 0 ? c.red : k == 1 ? c.green : c.blue; };
    auto make_box = [&](std::size_t begin, std::size_t end) {
        Box b{begin, end};
        // Below any real range, so that the first component is always recorded; on a tie red goes
        // before green and green before blue.
        b.span = -1;
        for (int k = 0; k < 3; ++k) {
            int lo = 255, hi = 0;
            for (std::size_t i = begin; i < end; ++i) {
                lo = std::min<int>(lo, channel(samples[i], k));
                hi = std::max<int>(hi, channel(samples[i], k));
            }
            if (hi - lo > b.span) {
                b.span = hi - lo;
                b.channel = k;
            }
        }
        return b;
    };
    std::vector<Box> boxes{make_box(0, samples.size())};
    while (boxes.size() < count) {
        // The box whose widest component spans the most, weighted by its size.
        std::size_t pick = boxes.size();
        long long pick_score = 0;
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            const long long score =
                static_cast<long long>(boxes[i].span) * static_cast<long long>(boxes[i].end - boxes[i].begin);
            // A box with span 0 holds a single colour and cannot be split. When only such boxes
            // are left, pick keeps its starting value and the loop ends early.
            if (boxes[i].span > 0 && score > pick_score) {
                pick_score = score;
                pick = i;
            }
        }
        if (pick == boxes.size()) break;
        // A copy, because boxes[pick] is overwritten and push_back may move the vector before the
        // range is last used.
        const Box b = boxes[pick];
        const int k = b.channel;
        auto first = samples.begin() + static_cast<std::ptrdiff_t>(b.begin);
        auto last = samples.begin() + static_cast<std::ptrdiff_t>(b.end);
        // Sorts within this box's range only, so the ranges of the other boxes stay valid.
        std::sort(first, last, [&](const Rgb& x, const Rgb& y) { return channel(x, k) < channel(y, k); });
        std::size_t mid = b.begin + (b.end - b.begin) / 2;
        // Equal values stay in one box, so both halves differ.
        const int v = channel(samples[mid], k);
        while (mid > b.begin && channel(samples[mid - 1], k) == v) --mid;
        // The median's value reaches back to the start of the box, so the cut goes after its last
        // copy instead: 5 5 5 5 9 is cut into 5 5 5 5 and 9. The span is above 0, so a larger
        // value follows and neither half is empty.
        if (mid == b.begin) {
            mid = b.begin + (b.end - b.begin) / 2;
            while (mid < b.end && channel(samples[mid], k) == v) ++mid;
        }
        boxes[pick] = make_box(b.begin, mid);
        boxes.push_back(make_box(mid, b.end));
    }
    std::vector<Rgb> out;
    for (const Box& b : boxes) {
        long long r = 0, g = 0, bl = 0;
        for (std::size_t i = b.begin; i < b.end; ++i) {
            r += samples[i].red;
            g += samples[i].green;
            bl += samples[i].blue;
        }
        const auto n = static_cast<long long>(b.end - b.begin);
        // Adding n / 2 rounds to the nearest value: 10 and 11 give (21 + 1) / 2 = 11. No box is
        // empty, so n is never 0.
        out.push_back(Rgb{static_cast<std::uint8_t>((r + n / 2) / n), static_cast<std::uint8_t>((g + n / 2) / n),
                          static_cast<std::uint8_t>((bl + n / 2) / n)});
    }
    return out;
}

ModePalette choose_palette(const RgbImage& image, int mode) {
    ModePalette p;
    p.mode = mode;
    const std::vector<Rgb> samples = sample_pixels(image);
    // The CGA choice dithers a copy of the image, since it judges neighbouring pixels together;
    // the other two need only the loose samples.
    if (mode == 4 || mode == 5 || mode == 6) choose_cga(image, p);
    else if (mode == 19) choose_dac(samples, p);
    else choose_ega(samples, p);
    return p;
}

} // namespace kiv
