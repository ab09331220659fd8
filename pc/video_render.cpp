// The screen as RGB pixels: text cells drawn with the console font of the
// mode's character box, graphics through each mode's addressing, colours
// through the CGA colour select, the EGA palette registers or the VGA DAC.
// PNG snapshots write that image.
#include "pc/video.hpp"

#include "pc/layout.hpp"
#include "pc/machine.hpp"

#include <png.h>

namespace kiv::pc {

namespace {

// Turns the emulated screen into an RGB image and writes it as PNG. save_png takes its picture
// from snapshot, which picks the text or the graphics painter; both size the image first and then
// fill it through put. Text looks up colours cell by cell, while graphics prepare a colour table
// once and index it with what pixel() returns. The video state is only read, apart from the font
// cache that font() fills on first use.
std::uint8_t scale6(std::uint8_t v) {
    return static_cast<std::uint8_t>((v & 0x3F) * 255 / 63);
}

// Bits 2, 1, 0 add AAh to red, green and blue, bits 5, 4, 3 add 55h. So 14h (bits 4 and 2) gives
// AA 55 00, brown.
Rgb ega_rgb(std::uint8_t v) {
    auto c = [v](int primary, int secondary) {
        return static_cast<std::uint8_t>(((v >> primary) & 1) * 0xAA + ((v >> secondary) & 1) * 0x55);
    };
    return Rgb{c(2, 5), c(1, 4), c(0, 3)};
}

// The 16 colours of the CGA (and of text on adaptors without palette registers).
Rgb cga_rgb(std::uint8_t i) {
    i &= 0x0F;
    // The general rule below would give AA AA 00 here, a dark yellow instead of brown.
    if (i == 6) return Rgb{0xAA, 0x55, 0x00};
    const std::uint8_t lo = (i & 8) ? 0x55 : 0x00;
    // Intensity raises both levels: 55h + AAh = FFh, so colour 12 becomes FF 55 55.
    const std::uint8_t hi = static_cast<std::uint8_t>(lo + 0xAA);
    return Rgb{(i & 4) ? hi : lo, (i & 2) ? hi : lo, (i & 1) ? hi : lo};
}

// x and y must lie inside the image, whose rgb must already have its full size.
void put(Image& img, int x, int y, Rgb c) {
    const auto i =
        (static_cast<std::size_t>(y) * static_cast<std::size_t>(img.width) + static_cast<std::size_t>(x)) * 3;
    img.rgb[i] = c.r;
    img.rgb[i + 1] = c.g;
    img.rgb[i + 2] = c.b;
}

} // namespace

const Font& Video::font(int height) const {
    auto it = fonts_.find(height);
    // An empty font is kept too, so a missing one is looked for once per height. Map nodes do not
    // move, so references returned earlier survive later loads.
    if (it == fonts_.end()) it = fonts_.emplace(height, load_console_font(machine_.config().font_dir, height)).first;
    return it->second;
}

Rgb Video::attribute_colour(std::uint8_t index) const {
    index &= 0x0F;
    switch (adaptor()) {
    case Adaptor::ega: return ega_rgb(attr_[index]);
    case Adaptor::vga: {
        // The palette register picks the DAC entry, and its 6 bits reach entries 0 to 63 only.
        const Rgb c = dac_[attr_[index] & 0x3F];
        return Rgb{scale6(c.r), scale6(c.g), scale6(c.b)};
    }
    default: return cga_rgb(index);
    }
}

Image Video::snapshot_text() const {
    const int cols = columns();
    const int text_rows = rows();
    const int h = font_height_;
    const Font& f = font(h);
    Image img;
    img.width = cols * 8;
    img.height = text_rows * h;
    img.rgb.assign(static_cast<std::size_t>(img.width) * static_cast<std::size_t>(img.height) * 3, 0);
    const bool mono = current_mode_ == 7;
    for (int r = 0; r < text_rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            const std::uint8_t ch = char_at(r, c);
            const std::uint8_t a = attribute_at(r, c);
            Rgb fg, bg{};
            bool underline = false;
            if (mono) {
                const Rgb normal{0xAA, 0xAA, 0xAA}, bright{0xFF, 0xFF, 0xFF};
                // Mask 77h leaves out the bright and blink bits, so F8h counts as reverse video
                // just like 70h.
                if ((a & 0x77) == 0x70) {
                    fg = Rgb{};
                    bg = normal;
                } else if ((a & 0x77) == 0) {
                    fg = Rgb{};
                } else {
                    fg = (a & 0x08) ? bright : normal;
                    underline = (a & 0x07) == 0x01;
                }
            } else {
                fg = attribute_colour(static_cast<std::uint8_t>(a & 0x0F));
                // With blinking on, bit 7 is no part of the colour: F0h gives background 7, and 15
                // with blinking off.
                bg = attribute_colour(static_cast<std::uint8_t>((a >> 4) & (blink_ ? 0x07 : 0x0F)));
            }
            for (int y = 0; y < h; ++y) {
                // Without a font, blanks and zero bytes stay empty, so the layout of the text can
                // still be seen.
                std::uint8_t bits = f.rows.empty() ? (ch == ' ' || ch == 0 ? 0 : 0xFF) : f.row(ch, y);
                // The underline replaces the glyph's bottom line across the full cell width.
                if (underline && y == h - 1) bits = 0xFF;
                for (int x = 0; x < 8; ++x) put(img, c * 8 + x, r * h + y, (bits & (0x80 >> x)) ? fg : bg);
            }
        }
    }
    return img;
}

Image Video::snapshot_graphics() const {
    const ModeInfo* info = shown_mode();
    Image img;
    img.width = info->width;
    img.height = info->height;
    img.rgb.assign(static_cast<std::size_t>(img.width) * static_cast<std::size_t>(img.height) * 3, 0);
    // Colour lookup once per index.
    std::array<Rgb, 256> lut{};
    // The order of these tests matters: the planar modes and 14h also have 1 bit per pixel and
    // would take the CGA branch if it came first. Mode 13h uses all 256 DAC entries directly, past
    // the palette registers.
    if (info->mode == 0x13) {
        for (int i = 0; i < 256; ++i) {
            const Rgb c = dac_[static_cast<std::size_t>(i)];
            lut[static_cast<std::size_t>(i)] = Rgb{scale6(c.r), scale6(c.g), scale6(c.b)};
        }
    } else if (info->planes == 4) {
        for (int i = 0; i < 16; ++i) lut[static_cast<std::size_t>(i)] = attribute_colour(static_cast<std::uint8_t>(i));
    } else if (info->mode == 0x14) {
        lut[1] = Rgb{0xAA, 0xAA, 0xAA};
    } else if (info->bits_per_pixel == 1) {
        // Here the low four bits of the colour select are the foreground; in the 2-bit modes below
        // they are the background.
        lut[1] = cga_rgb(static_cast<std::uint8_t>(colour_select_ & 0x0F));
    } else {
        const bool intense = (colour_select_ & 0x10) != 0;
        const bool palette1 = info->mode == 5 || (colour_select_ & 0x20) != 0;
        lut[0] = cga_rgb(static_cast<std::uint8_t>(colour_select_ & 0x0F));
        // Mode 4 with colour select 30h takes 3, 5, 7 and, being intense, shows 11, 13, 15. Mode 5
        // has 3, 4, 7 whatever bit 5 says.
        const std::uint8_t base[3] = {static_cast<std::uint8_t>(palette1 ? 3 : 2),
                                      static_cast<std::uint8_t>(palette1 ? (info->mode == 5 ? 4 : 5) : 4),
                                      static_cast<std::uint8_t>(palette1 ? 7 : 6)};
        for (int i = 0; i < 3; ++i)
            lut[static_cast<std::size_t>(i + 1)] = cga_rgb(static_cast<std::uint8_t>(base[i] | (intense ? 8 : 0)));
    }
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) put(img, x, y, lut[pixel(x, y)]);
    return img;
}

Image Video::snapshot() const {
    return text_mode() ? snapshot_text() : snapshot_graphics();
}

bool Video::save_png(const std::filesystem::path& path, std::string* error) const {
    const Image img = snapshot();
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(img.width);
    png.height = static_cast<png_uint_32>(img.height);
    png.format = PNG_FORMAT_RGB;
    // A row stride of 0 tells libpng that the rows are packed without gaps, as Image stores them.
    if (!png_image_write_to_file(&png, path.c_str(), 0, img.rgb.data(), 0, nullptr)) {
        if (error) *error = png.message;
        png_image_free(&png);
        return false;
    }
    return true;
}

} // namespace kiv::pc
