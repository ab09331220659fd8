// The file side of the configuration block: the search over the last 4096
// bytes, the field store that leaves unedited bytes alone, and the build's
// trailer. Every read checks its length; a short or foreign file is refused.
#include "config/block_file.hpp"

#include "config/config_fields.hpp"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <system_error>

namespace kiv {
namespace {

namespace off = config_offset;

bool read_window(std::fstream& file, std::uint64_t size, ConfigWindow& out) {
    out.position = size - config_window_size;
    file.seekg(static_cast<std::streamoff>(out.position));
    file.read(reinterpret_cast<char*>(out.bytes.data()), config_window_size);
    return file.gcount() == static_cast<std::streamsize>(config_window_size);
}

} // namespace

std::optional<std::size_t> find_config_block(std::span<const std::uint8_t> window) {
    if (window.size() < config_block_size) return std::nullopt;
    const std::size_t last = std::min(config_search_positions, window.size() - config_block_size + 1);
    for (std::size_t at = 0; at < last; ++at) {
        if (std::memcmp(window.data() + at, config_signature.data(), config_signature.size()) == 0 &&
            std::memcmp(window.data() + at + off::product_tag, config_product_tag.data(), config_product_tag.size()) ==
                0) {
            return at;
        }
    }
    return std::nullopt;
}

BlockFileStatus locate_config_block(const std::filesystem::path& path, BlockAccess access, ConfigWindow& out) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return BlockFileStatus::cannot_open;
    auto mode = std::ios::in | std::ios::binary;
    if (access == BlockAccess::read_write) mode |= std::ios::out;
    std::fstream file(path, mode);
    if (!file) return BlockFileStatus::cannot_open;
    file.seekg(0, std::ios::end);
    const auto end = file.tellg();
    if (end < 0) return BlockFileStatus::read_error;
    const auto size = static_cast<std::uint64_t>(end);
    if (size < config_window_size) return BlockFileStatus::not_valid;
    out.path = path;
    if (!read_window(file, size, out)) return BlockFileStatus::read_error;
    const auto at = find_config_block(out.bytes);
    if (!at) return BlockFileStatus::not_valid;
    out.block_at = *at;
    return BlockFileStatus::ok;
}

ConfigBlock read_config_fields(const ConfigWindow& window) {
    return decode_config_block(
        std::span<const std::uint8_t, config_block_size>(window.bytes.data() + window.block_at, config_block_size));
}

void store_config_fields(ConfigWindow& window, const ConfigBlock& b) {
    const std::span<std::uint8_t> block(window.bytes.data() + window.block_at, config_block_size);
    for_each_config_field([&](const auto& field) { field.store_into(block, b); });
}

BlockFileStatus write_config_window(const ConfigWindow& window) {
    std::fstream file(window.path, std::ios::in | std::ios::out | std::ios::binary);
    if (!file) return BlockFileStatus::write_error;
    file.seekp(static_cast<std::streamoff>(window.position));
    file.write(reinterpret_cast<const char*>(window.bytes.data()), config_window_size);
    file.flush();
    return file ? BlockFileStatus::ok : BlockFileStatus::write_error;
}

std::string block_file_message(BlockFileStatus status, std::string_view file_name) {
    const std::string name(file_name);
    switch (status) {
    case BlockFileStatus::ok: return {};
    case BlockFileStatus::cannot_open: return "Cannot find " + name;
    case BlockFileStatus::not_valid: return "Not a valid " + name + " file";
    case BlockFileStatus::read_error: return "Read error on " + name;
    case BlockFileStatus::write_error: return "Write error on " + name + " - reinstall";
    }
    return {};
}

BlockFileStatus read_own_config_block(const std::filesystem::path& executable, ConfigBlock& out) {
    ConfigWindow window;
    const auto status = locate_config_block(executable, BlockAccess::read_only, window);
    if (status == BlockFileStatus::ok) out = read_config_fields(window);
    return status;
}

std::filesystem::path own_executable_path() {
    std::error_code ec;
    auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path{} : path;
}

std::array<std::uint8_t, config_window_size> make_config_trailer(const ConfigBlock& block) {
    std::array<std::uint8_t, config_window_size> trailer{};
    const auto bytes = encode_config_block(block);
    std::copy(bytes.begin(), bytes.end(), trailer.begin());
    std::memcpy(trailer.data() + config_window_size - config_trailer_mark.size(), config_trailer_mark.data(),
                config_trailer_mark.size());
    return trailer;
}

BlockFileStatus append_config_trailer(const std::filesystem::path& executable, const ConfigBlock& block) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(executable, ec);
    if (ec) return BlockFileStatus::cannot_open;
    std::fstream file(executable, std::ios::in | std::ios::out | std::ios::binary);
    if (!file) return BlockFileStatus::cannot_open;
    // A file that already carries a trailer gets it replaced, not a second one.
    std::uint64_t at = size;
    if (size >= config_window_size) {
        std::array<char, config_trailer_mark.size()> mark{};
        file.seekg(static_cast<std::streamoff>(size - mark.size()));
        file.read(mark.data(), static_cast<std::streamsize>(mark.size()));
        if (file && std::string_view(mark.data(), mark.size()) == config_trailer_mark) at = size - config_window_size;
        file.clear();
    }
    const auto trailer = make_config_trailer(block);
    file.seekp(static_cast<std::streamoff>(at));
    file.write(reinterpret_cast<const char*>(trailer.data()), config_window_size);
    file.flush();
    return file ? BlockFileStatus::ok : BlockFileStatus::write_error;
}

} // namespace kiv
