// The configuration block's fields as one table: where each member of
// ConfigBlock lies, how wide it is, and how the installer's in-place store
// treats it. Encode, decode and the store all walk this table, so a field
// is added in one place and the table is checked to cover the block.
#pragma once

#include "config/config_block.hpp"
#include "format/little_endian.hpp"

#include <cstring>
#include <span>
#include <tuple>
#include <type_traits>

namespace kiv {

// What the in-place store does with a field: leaves the bytes read (the
// installer does not edit it), writes it whole, or writes a name up to and
// including its 0 (the old name's tail stays behind it).
enum class FieldStore : std::uint8_t { kept, whole, name };

template <auto Member>
struct ConfigField {
    std::size_t offset;
    std::size_t width;
    FieldStore store;

    using Value = std::remove_cvref_t<decltype(std::declval<ConfigBlock>().*Member)>;
    static constexpr std::size_t value_size = sizeof(Value);

    // The member into its bytes: a byte, a little-endian word, or an array
    // copied as it stands.
    void put(std::span<std::uint8_t> block, const ConfigBlock& b) const {
        const Value& v = b.*Member;
        if constexpr (std::is_same_v<Value, std::uint16_t>) {
            le::put16(block, offset, v);
        } else if constexpr (std::is_same_v<Value, std::uint8_t>) {
            block[offset] = v;
        } else {
            std::memcpy(block.subspan(offset, width).data(), v.data(), width);
        }
    }
    // The in-place store of the member, as `store` says.
    void store_into(std::span<std::uint8_t> block, const ConfigBlock& b) const {
        if (store == FieldStore::whole) put(block, b);
        if constexpr (std::is_same_v<Value, ConfigName>) {
            if (store != FieldStore::name) return;
            const ConfigName& name = b.*Member;
            std::size_t i = 0;
            for (; i + 1 < config_name_size && name[i] != '\0'; ++i)
                block[offset + i] = static_cast<std::uint8_t>(name[i]);
            block[offset + i] = 0;
        }
    }
    void get(std::span<const std::uint8_t> block, ConfigBlock& b) const {
        Value& v = b.*Member;
        if constexpr (std::is_same_v<Value, std::uint16_t>) {
            v = le::get16(block, offset);
        } else if constexpr (std::is_same_v<Value, std::uint8_t>) {
            v = block[offset];
        } else {
            std::memcpy(v.data(), block.subspan(offset, width).data(), width);
        }
    }
};

// In the block's order.
inline constexpr auto config_fields = [] {
    namespace off = config_offset;
    using enum FieldStore;
    using B = ConfigBlock;
    return std::make_tuple(
        ConfigField<&B::signature>{off::signature, 7, kept}, ConfigField<&B::reserved>{off::reserved, 21, kept},
        ConfigField<&B::product_tag>{off::product_tag, 4, kept}, ConfigField<&B::main_scan>{off::main_scan, 2, whole},
        ConfigField<&B::main_shift>{off::main_shift, 2, whole}, ConfigField<&B::quick_scan>{off::quick_scan, 2, whole},
        ConfigField<&B::quick_shift>{off::quick_shift, 2, whole},
        ConfigField<&B::help_file>{off::help_file, config_name_size, name},
        ConfigField<&B::attr_selection>{off::attr_selection, 1, whole},
        ConfigField<&B::attr_normal>{off::attr_normal, 1, whole},
        ConfigField<&B::attr_underline>{off::attr_underline, 1, whole},
        ConfigField<&B::attr_bold>{off::attr_bold, 1, whole}, ConfigField<&B::attr_italic>{off::attr_italic, 1, whole},
        ConfigField<&B::attr_border>{off::attr_border, 1, whole},
        ConfigField<&B::paste_method>{off::paste_method, 1, whole}, ConfigField<&B::snow>{off::snow, 1, whole},
        ConfigField<&B::adaptor>{off::adaptor, 1, whole}, ConfigField<&B::paste_speed>{off::paste_speed, 2, whole},
        ConfigField<&B::initial_screen>{off::initial_screen, 1, whole}, ConfigField<&B::unused>{off::unused, 17, kept},
        ConfigField<&B::review_position>{off::review_position, 2, kept},
        ConfigField<&B::review_count>{off::review_count, 2, kept},
        ConfigField<&B::review_entries>{off::review_entries, 220, kept},
        ConfigField<&B::attr_caption>{off::attr_caption, 1, whole},
        ConfigField<&B::video_file>{off::video_file, config_name_size, name},
        ConfigField<&B::graphics_view>{off::graphics_view, 2, kept},
        ConfigField<&B::graphics_dir>{off::graphics_dir, config_name_size, name});
}();

template <typename F>
constexpr void for_each_config_field(F&& f) {
    std::apply([&](const auto&... field) { (f(field), ...); }, config_fields);
}

// Each field as wide as its member, each beginning where the one before
// ends, the last ending at the block's end: no byte of the block is left
// out or written twice.
[[nodiscard]] constexpr bool config_fields_cover_the_block() {
    std::size_t next = 0;
    bool sound = true;
    for_each_config_field([&](const auto& field) {
        sound = sound && field.offset == next && field.width == field.value_size;
        next = field.offset + field.width;
    });
    return sound && next == config_block_size;
}
static_assert(config_fields_cover_the_block());

} // namespace kiv
