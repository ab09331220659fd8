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
