// PSF version 1 and 2 reading with bounds checks on every field.
#include "pc/font.hpp"

#include "pc/cp437.hpp"

#include <map>
#include <zlib.h>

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

std::uint32_t le32(const std::vector<std::uint8_t>& d, std::size_t at) {
    return d[at] | (std::uint32_t{d[at + 1]} << 8) | (std::uint32_t{d[at + 2]} << 16) | (std::uint32_t{d[at + 3]} << 24);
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
    } else if (d.size() >= 32 && le32(d, 0) == 0x864AB572) {
        psf2 = true;
        p.offset = le32(d, 8);
        const std::uint32_t flags = le32(d, 12);
        p.glyphs = le32(d, 16);
        p.stride = le32(d, 20);
        p.height = le32(d, 24);
        const std::uint32_t width = le32(d, 28);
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
            cp = static_cast<char32_t>(d[at] | (d[at + 1] << 8));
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

} // namespace

Font load_console_font(const std::filesystem::path& dir, int height, std::string* error) {
    Font font;
    const char* const families[] = {"Uni2", "Uni1", "Lat15"};
    for (const char* family : families) {
        const auto path = dir / (std::string(family) + "-VGA" + std::to_string(height) + ".psf.gz");
        const auto data = gunzip(path);
        Parsed p;
        if (data.empty() || !parse(data, p) || p.height != static_cast<std::size_t>(height)) continue;
        font.height = height;
        font.rows.assign(256 * static_cast<std::size_t>(height), 0);
        for (int ch = 0; ch < 256; ++ch) {
            const char32_t u = cp437_to_unicode(static_cast<std::uint8_t>(ch));
            std::size_t glyph = 0;
            bool have = false;
            if (auto it = p.by_unicode.find(u); it != p.by_unicode.end()) {
                glyph = it->second;
                have = true;
            } else if (p.by_unicode.empty() && ch < static_cast<int>(p.glyphs)) {
                glyph = static_cast<std::size_t>(ch);
                have = true;
            }
            for (int y = 0; y < height; ++y) {
                std::uint8_t bits;
                if (have) bits = data[p.offset + glyph * p.stride + static_cast<std::size_t>(y)];
                else bits = (y == 1 || y == height - 2) ? 0x7E : (y > 1 && y < height - 2) ? 0x42 : 0x00;
                if (ch == 0 || ch == 0x20 || ch == 0xFF) bits = 0;
                font.rows[static_cast<std::size_t>(ch) * static_cast<std::size_t>(height) + static_cast<std::size_t>(y)] = bits;
            }
        }
        return font;
    }
    if (error) *error = "no console font of " + std::to_string(height) + " lines in " + dir.string();
    return font;
}

} // namespace kiv::pc
