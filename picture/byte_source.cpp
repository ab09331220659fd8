// Memory and host-file byte sources.
#include "picture/byte_source.hpp"

#include <algorithm>
#include <limits>
#include <system_error>

namespace kiv {

// Serves positioned reads from memory or a host file, returning how many bytes were copied. Both
// sources answer 0 for a start at or past the end, and FileSource does so too for a failed open or
// seek, so callers cannot tell these apart.
std::size_t MemorySource::read_at(std::uint64_t position, std::span<std::uint8_t> into) {
    if (position >= bytes_.size()) return 0;
    const auto start = static_cast<std::size_t>(position);
    const std::size_t n = std::min(into.size(), bytes_.size() - start);
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(start), n, into.begin());
    return n;
}

FileSource::FileSource(const std::filesystem::path& path) {
    std::error_code ec;
    // A directory opens on Linux but reads nothing; refuse it here.
    if (std::filesystem::is_directory(path, ec)) return;
    file_ = std::fopen(path.c_str(), "rb");
}

FileSource::~FileSource() {
    if (file_) std::fclose(file_);
}

std::size_t FileSource::read_at(std::uint64_t position, std::span<std::uint8_t> into) {
    if (!file_ || into.empty()) return 0;
    // fseek takes a long; a larger position would change its value in the cast below.
    if (position > static_cast<std::uint64_t>(std::numeric_limits<long>::max())) return 0;
    if (std::fseek(file_, static_cast<long>(position), SEEK_SET) != 0) return 0;
    return std::fread(into.data(), 1, into.size(), file_);
}

} // namespace kiv
