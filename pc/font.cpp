// PSF version 1 and 2 reading with bounds checks on every field.
#include "pc/font.hpp"

#include "pc/cp437.hpp"

#include "format/little_endian.hpp"

#include <zlib.h>
#include <map>

namespace kiv::pc {

namespace {

std::vector<std::uint8_t> gunzip(const std::filesystem::path& path) {
    std::vector<std::uint8_t> out;
    gzFile f = gzopen(path.c_str(), "rb");
    if (f == nullptr) return out;
    std::uint8_t buf[8192];
    for (;;) {
        const int n = gzread(f, buf, sizeof buf);
        if (n <= 0) break;
        out.insert(out.end(), buf, buf + n);
        if (out.size() > (4u << 20)) break; // no console font is this big
    }
    gzclose(f);
    return out;
}

struct Parsed {
    std::size_t glyphs = 0, height = 0, stride = 0, offset = 0;
    std::map<char32_t, std::size_t> by_unicode;
};

bool parse(const std::vector<std::uint8_t>& d, Parsed& p) {
    std::size_t table = 0;
    bool psf2 = false;
    if (d.size() >= 4 && d[0] == 0x36 && d[1] == 0x04) {
        p.glyphs = (d[2] & 0x01) ? 512 : 256;
        p.height = d[3];
        p.stride = p.height;
        p.offset = 4;
        if (d[2] & 0x02) table = p.offset + p.glyphs * p.stride;
    } else if (d.size() >= 32 && le::get32(d, 0) == 0x864AB572) {
        psf2 = true;
        p.offset = le::get32(d, 8);
        const std::uint32_t flags = le::get32(d, 12);
        p.glyphs = le::get32(d, 16);
        p.stride = le::get32(d, 20);
        p.height = le::get32(d, 24);
        const std::uint32_t width = le::get32(d, 28);
        if (width != 8 || p.stride != p.height || p.glyphs > 65536) return false;
        if (flags & 1) table = p.offset + p.glyphs * p.stride;
    } else {
        return false;
    }
    if (p.height == 0 || p.height > 32 || p.offset + p.glyphs * p.stride > d.size()) return false;
    if (table == 0) return true;
    // The Unicode table: per glyph, code points up to the terminator.
    std::size_t glyph = 0;
    std::size_t at = table;
    while (glyph < p.glyphs && at < d.size()) {
        char32_t cp;
        if (!psf2) {
            if (at + 2 > d.size()) break;
            cp = le::get16(d, at);
            at += 2;
            if (cp == 0xFFFF) {
                ++glyph;
                continue;
            }
            if (cp == 0xFFFE) continue; // sequences are not needed here
        } else {
            const std::uint8_t b = d[at];
            if (b == 0xFF) {
                ++glyph;
                ++at;
                continue;
            }
            if (b == 0xFE) {
                ++at;
                continue;
            }
            int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 1;
            if (at + static_cast<std::size_t>(len) > d.size()) break;
            cp = len == 1 ? b : static_cast<char32_t>(b & (0x7F >> len));
            for (int i = 1; i < len; ++i) cp = (cp << 6) | (d[at + static_cast<std::size_t>(i)] & 0x3F);
            at += static_cast<std::size_t>(len);
        }
        p.by_unicode.emplace(cp, glyph);
    }
    return true;
}

// No one console font holds all of code page 437 (the smileys, card suits
// and arrows of 01h-1Fh are the usual gaps), so each glyph comes from the
// first family that has it, in this order. FullGreek comes first because
// it draws the double-line box characters of window frames as double
// lines; Uni2 and the others draw them as single ones.
constexpr const char* font_families[] = {"FullGreek", "Uni2", "FullCyrSlav", "Uni1", "Lat15"};

// Stand-ins a font may hold where it lacks the code page's own character.
char32_t alternate(char32_t u) {
    switch (u) {
    case U'\u25BA': return U'\u25B6'; // right-pointing pointer: triangle
    case U'\u25C4': return U'\u25C0'; // left-pointing pointer: triangle
    default: return 0;
    }
}

struct LoadedFamily {
    std::vector<std::uint8_t> data;
    Parsed parsed;
};

std::vector<LoadedFamily> load_families(const std::filesystem::path& dir, int height) {
    std::vector<LoadedFamily> families;
    for (const char* family : font_families) {
        LoadedFamily f;
        f.data = gunzip(dir / (std::string(family) + "-VGA" + std::to_string(height) + ".psf.gz"));
        if (f.data.empty() || !parse(f.data, f.parsed) || f.parsed.height != static_cast<std::size_t>(height)) continue;
        families.push_back(std::move(f));
    }
    return families;
}

// Where a character's glyph is: by Unicode, then by a stand-in, then (for
// a font without a table) by position.
struct GlyphPlace {
    const LoadedFamily* family = nullptr;
    std::size_t glyph = 0;
};

GlyphPlace find_glyph(const std::vector<LoadedFamily>& families, int ch) {
    const char32_t u = cp437_to_unicode(static_cast<std::uint8_t>(ch));
    for (const char32_t want : {u, alternate(u)}) {
        if (want == 0) continue;
        for (const auto& f : families) {
            if (auto it = f.parsed.by_unicode.find(want); it != f.parsed.by_unicode.end()) return {&f, it->second};
        }
    }
    if (!families.empty()) {
        const auto& first = families.front();
        if (first.parsed.by_unicode.empty() && static_cast<std::size_t>(ch) < first.parsed.glyphs)
            return {&first, static_cast<std::size_t>(ch)};
    }
    return {};
}

std::uint8_t glyph_row(const GlyphPlace& place, std::size_t y) {
    const auto& p = place.family->parsed;
    return place.family->data[p.offset + place.glyph * p.stride + y];
}

} // namespace

Font load_console_font(const std::filesystem::path& dir, int height, std::string* error) {
    Font font;
    const auto families = load_families(dir, height);
    if (families.empty()) {
        if (error) *error = "no console font of " + std::to_string(height) + " lines in " + dir.string();
        return font;
    }
    // The 8- and 14-line fonts lack a few characters that the 16-line ones
    // have (the peseta, infinity, the triple bar...); those are drawn from
    // the 16-line glyph, one row of it for each row of the cell.
    const auto tall = height == 16 ? std::vector<LoadedFamily>{} : load_families(dir, 16);
    font.height = height;
    font.rows.assign(256 * static_cast<std::size_t>(height), 0);
    for (int ch = 0; ch < 256; ++ch) {
        const GlyphPlace place = find_glyph(families, ch);
        const GlyphPlace tall_place = place.family != nullptr ? GlyphPlace{} : find_glyph(tall, ch);
        for (int y = 0; y < height; ++y) {
            std::uint8_t bits;
            if (place.family != nullptr) bits = glyph_row(place, static_cast<std::size_t>(y));
            else if (tall_place.family != nullptr)
                bits = glyph_row(tall_place, static_cast<std::size_t>(y * 16 / height));
            else bits = (y == 1 || y == height - 2) ? 0x7E : (y > 1 && y < height - 2) ? 0x42 : 0x00;
            if (ch == 0 || ch == 0x20 || ch == 0xFF) bits = 0;
            font.rows[static_cast<std::size_t>(ch) * static_cast<std::size_t>(height) + static_cast<std::size_t>(y)] =
                bits;
        }
    }
    return font;
}

} // namespace kiv::pc
