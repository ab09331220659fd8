// Encoding of the configuration block at its fixed offsets, and the values
// the two resident programs are built with.
#include "config/config_block.hpp"

#include "config/config_fields.hpp"

#include <algorithm>

namespace kiv {
namespace {

template <std::size_t N>
std::array<char, N> text_field(std::string_view text) {
    std::array<char, N> field{};
    std::copy_n(text.begin(), std::min(text.size(), N), field.begin());
    return field;
}

ConfigBlock common_defaults() {
    ConfigBlock b;
    b.signature = text_field<7>(config_signature);
    b.reserved = text_field<21>("KIV settings 1.0");
    b.product_tag = text_field<4>(config_product_tag);
    b.video_file = make_config_name("KIVKIVKI.VID");
    return b;
}

} // namespace

std::uint16_t ConfigBlock::ident_word() const {
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(product_tag[0]) |
                                      (static_cast<std::uint8_t>(product_tag[1]) << 8));
}

ConfigBytes encode_config_block(const ConfigBlock& b) {
    ConfigBytes out{};
    for_each_config_field([&](const auto& field) { field.put(out, b); });
    return out;
}

ConfigBlock decode_config_block(std::span<const std::uint8_t, config_block_size> in) {
    ConfigBlock b;
    for_each_config_field([&](const auto& field) { field.get(in, b); });
    return b;
}

namespace {

// Where the two programs' built-in settings differ.
struct BuiltIn {
    std::uint16_t main_scan, main_shift, quick_scan, quick_shift;
    std::array<std::uint8_t, 6> colours; // selection, normal, underline, bold, italic, border
    AdaptorType adaptor;
    std::uint8_t caption_colour;
};

ConfigBlock as_built(const BuiltIn& in) {
    ConfigBlock b = common_defaults();
    b.main_scan = in.main_scan;
    b.main_shift = in.main_shift;
    b.quick_scan = in.quick_scan;
    b.quick_shift = in.quick_shift;
    b.attr_selection = in.colours[0];
    b.attr_normal = in.colours[1];
    b.attr_underline = in.colours[2];
    b.attr_bold = in.colours[3];
    b.attr_italic = in.colours[4];
    b.attr_border = in.colours[5];
    b.paste_method = 0;
    b.snow = 0;
    b.adaptor = static_cast<std::uint8_t>(in.adaptor);
    b.paste_speed = 99;
    b.initial_screen = 0;
    b.attr_caption = in.caption_colour;
    return b;
}

} // namespace

ConfigBlock as_built_kivtop() {
    // Alt+/ and Alt+\ (make codes 35h and 2Bh, Alt 08h).
    return as_built({0x35, 0x08, 0x2B, 0x08, {0x24, 0x0F, 0x30, 0x0B, 0x0E, 0x74}, AdaptorType::vga, 0x61});
}

ConfigBlock as_built_kivrun() {
    // Alt+\ and Ctrl+\.
    return as_built({0x2B, 0x08, 0x2B, 0x04, {0x20, 0x02, 0x20, 0x09, 0x0E, 0x71}, AdaptorType::ega, 0x6F});
}

ConfigName make_config_name(std::string_view text) {
    ConfigName name{};
    std::copy_n(text.begin(), std::min(text.size(), config_name_size - 1), name.begin());
    return name;
}

std::string_view config_name_text(const ConfigName& name) {
    const auto end = std::find(name.begin(), name.end(), '\0');
    return {name.data(), static_cast<std::size_t>(end - name.begin())};
}

} // namespace kiv
