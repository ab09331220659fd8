// The one table of the block's fields: it names every member of
// ConfigBlock, covers every byte of the block once, and drives encode,
// decode and the installer's in-place store alike, so a field added to the
// record and forgotten in the table fails here.
#include "config/config_fields.hpp"
#include "config/block_file.hpp"

#include <gtest/gtest.h>

#include <set>
#include <tuple>
#include <utility>
#include <vector>

namespace kiv {
namespace {

// Converts to any member type, so that brace-initialising an aggregate
// with more of these than it has members does not compile.
struct AnyMember {
    template <typename T>
    operator T() const; // only named in unevaluated operands
};

template <typename T, typename... Given>
constexpr std::size_t member_count() {
    if constexpr (requires { T{std::declval<Given>()..., std::declval<AnyMember>()}; }) {
        return member_count<T, Given..., AnyMember>();
    } else {
        return sizeof...(Given);
    }
}

TEST(ConfigFields, TheTableNamesEveryMemberOnce) {
    EXPECT_EQ(std::tuple_size_v<std::remove_cvref_t<decltype(config_fields)>>, member_count<ConfigBlock>());
    std::set<std::size_t> offsets;
    for_each_config_field([&](const auto& field) { EXPECT_TRUE(offsets.insert(field.offset).second) << field.offset; });
    EXPECT_TRUE(config_fields_cover_the_block());
}

ConfigBytes pattern(std::uint8_t seed) {
    ConfigBytes b{};
    for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(i * 7 + seed);
    return b;
}

TEST(ConfigFields, EveryByteOfTheBlockSurvivesDecodeAndEncode) {
    for (const int seed : {3, 200}) {
        const ConfigBytes bytes = pattern(static_cast<std::uint8_t>(seed));
        EXPECT_EQ(encode_config_block(decode_config_block(bytes)), bytes) << seed;
    }
}

// The installer's fields, written out here apart from the table: the hot
// keys, the colours, paste, snow, adaptor and initial screen, the caption
// colour, and the three names.
struct Span {
    std::size_t offset, width;
};
constexpr Span edited_whole[] = {{32, 8}, {105, 12}, {358, 1}};
constexpr Span edited_names[] = {{40, config_name_size}, {359, config_name_size}, {426, config_name_size}};

TEST(ConfigFields, TheStoreWritesTheInstallersFieldsAndKeepsTheRest) {
    ConfigWindow window;
    window.block_at = 100;
    const ConfigBytes old_bytes = pattern(1);
    std::copy(old_bytes.begin(), old_bytes.end(), window.bytes.begin() + 100);
    ConfigBlock edited = decode_config_block(pattern(90));
    edited.help_file = make_config_name("NEW.KIV");
    edited.video_file = make_config_name("V");
    edited.graphics_dir = make_config_name("C:\\PICTURES");
    const ConfigBytes new_bytes = encode_config_block(edited);
    store_config_fields(window, edited);

    std::vector<int> from(config_block_size, 0); // 0 old byte, 1 new byte
    for (const Span s : edited_whole) std::fill_n(from.begin() + static_cast<long>(s.offset), s.width, 1);
    for (const Span s : edited_names) {
        const std::size_t length = std::string_view(reinterpret_cast<const char*>(new_bytes.data() + s.offset)).size();
        std::fill_n(from.begin() + static_cast<long>(s.offset), length + 1, 1);
    }
    for (std::size_t i = 0; i < config_block_size; ++i) {
        const std::uint8_t expected = from[i] != 0 ? new_bytes[i] : old_bytes[i];
        ASSERT_EQ(window.bytes[100 + i], expected) << "offset " << i;
    }
    EXPECT_EQ(window.bytes[99], 0);
    EXPECT_EQ(window.bytes[100 + config_block_size], 0);
}

} // namespace
} // namespace kiv
