// Encoding of the configuration block at its fixed offsets, and the values
// the two resident programs are built with.
#include "config/config_block.hpp"

#include <algorithm>
#include <cstring>

namespace kiv {
namespace {

namespace off = config_offset;

void put_word(ConfigBytes& out, std::size_t at, std::uint16_t value) {
  out[at] = static_cast<std::uint8_t>(value & 0xFFu);
  out[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

std::uint16_t get_word(std::span<const std::uint8_t, config_block_size> in, std::size_t at) {
  return static_cast<std::uint16_t>(in[at] | (in[at + 1] << 8));
}

template <std::size_t N, typename T>
void put_bytes(ConfigBytes& out, std::size_t at, const std::array<T, N>& field) {
  std::memcpy(out.data() + at, field.data(), N);
}

template <std::size_t N, typename T>
void get_bytes(std::span<const std::uint8_t, config_block_size> in, std::size_t at,
               std::array<T, N>& field) {
  std::memcpy(field.data(), in.data() + at, N);
}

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
  put_bytes(out, off::signature, b.signature);
  put_bytes(out, off::reserved, b.reserved);
  put_bytes(out, off::product_tag, b.product_tag);
  put_word(out, off::main_scan, b.main_scan);
  put_word(out, off::main_shift, b.main_shift);
  put_word(out, off::quick_scan, b.quick_scan);
  put_word(out, off::quick_shift, b.quick_shift);
  put_bytes(out, off::help_file, b.help_file);
  out[off::attr_selection] = b.attr_selection;
  out[off::attr_normal] = b.attr_normal;
  out[off::attr_underline] = b.attr_underline;
  out[off::attr_bold] = b.attr_bold;
  out[off::attr_italic] = b.attr_italic;
  out[off::attr_border] = b.attr_border;
  out[off::paste_method] = b.paste_method;
  out[off::snow] = b.snow;
  out[off::adaptor] = b.adaptor;
  put_word(out, off::paste_speed, b.paste_speed);
  out[off::initial_screen] = b.initial_screen;
  put_bytes(out, off::unused, b.unused);
  put_word(out, off::review_position, b.review_position);
  put_word(out, off::review_count, b.review_count);
  put_bytes(out, off::review_entries, b.review_entries);
  out[off::attr_caption] = b.attr_caption;
  put_bytes(out, off::video_file, b.video_file);
  put_word(out, off::graphics_view, b.graphics_view);
  put_bytes(out, off::graphics_dir, b.graphics_dir);
  return out;
}

ConfigBlock decode_config_block(std::span<const std::uint8_t, config_block_size> in) {
  ConfigBlock b;
  get_bytes(in, off::signature, b.signature);
  get_bytes(in, off::reserved, b.reserved);
  get_bytes(in, off::product_tag, b.product_tag);
  b.main_scan = get_word(in, off::main_scan);
  b.main_shift = get_word(in, off::main_shift);
  b.quick_scan = get_word(in, off::quick_scan);
  b.quick_shift = get_word(in, off::quick_shift);
  get_bytes(in, off::help_file, b.help_file);
  b.attr_selection = in[off::attr_selection];
  b.attr_normal = in[off::attr_normal];
  b.attr_underline = in[off::attr_underline];
  b.attr_bold = in[off::attr_bold];
  b.attr_italic = in[off::attr_italic];
  b.attr_border = in[off::attr_border];
  b.paste_method = in[off::paste_method];
  b.snow = in[off::snow];
  b.adaptor = in[off::adaptor];
  b.paste_speed = get_word(in, off::paste_speed);
  b.initial_screen = in[off::initial_screen];
  get_bytes(in, off::unused, b.unused);
  b.review_position = get_word(in, off::review_position);
  b.review_count = get_word(in, off::review_count);
  get_bytes(in, off::review_entries, b.review_entries);
  b.attr_caption = in[off::attr_caption];
  get_bytes(in, off::video_file, b.video_file);
  b.graphics_view = get_word(in, off::graphics_view);
  get_bytes(in, off::graphics_dir, b.graphics_dir);
  return b;
}

ConfigBlock as_built_kivtop() {
  ConfigBlock b = common_defaults();
  b.main_scan = 0x35;   // "/"
  b.main_shift = 0x08;  // Alt
  b.quick_scan = 0x2B;  // "\"
  b.quick_shift = 0x08;
  b.attr_selection = 0x24;
  b.attr_normal = 0x0F;
  b.attr_underline = 0x30;
  b.attr_bold = 0x0B;
  b.attr_italic = 0x0E;
  b.attr_border = 0x74;
  b.paste_method = 0;
  b.snow = 0;
  b.adaptor = static_cast<std::uint8_t>(AdaptorType::vga);
  b.paste_speed = 99;
  b.initial_screen = 0;
  b.attr_caption = 0x61;
  return b;
}

ConfigBlock as_built_kivrun() {
  ConfigBlock b = common_defaults();
  b.main_scan = 0x2B;
  b.main_shift = 0x08;
  b.quick_scan = 0x2B;
  b.quick_shift = 0x04;
  b.attr_selection = 0x20;
  b.attr_normal = 0x02;
  b.attr_underline = 0x20;
  b.attr_bold = 0x09;
  b.attr_italic = 0x0E;
  b.attr_border = 0x71;
  b.paste_method = 0;
  b.snow = 0;
  b.adaptor = static_cast<std::uint8_t>(AdaptorType::ega);
  b.paste_speed = 99;
  b.initial_screen = 0;
  b.attr_caption = 0x6F;
  return b;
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
