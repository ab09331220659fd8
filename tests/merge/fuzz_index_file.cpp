// libFuzzer target for index files: any bytes as a file, opened, searched,
// added to, removed from and closed. A damaged file may be refused or may
// answer oddly, but must never steer a read or write out of bounds.
#include "merge/index.hpp"

#include <unistd.h>
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("kiv_fuzz_index_" + std::to_string(getpid()));
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    kiv::IndexHandle h = kiv::no_index;
    if (kiv::idx_open(path, h) != kiv::IdxStatus::ok) return 0;
    const std::size_t key_length = size > 12 ? std::size_t(data[12]) : 0;
    std::array<std::uint8_t, 100> key{};
    for (std::uint32_t i = 0; i < 64; ++i) {
        for (std::size_t b = 0; b < key.size(); ++b) key[b] = std::uint8_t(i * 37 + b);
        const std::span<const std::uint8_t> k(key.data(), std::min<std::size_t>(key_length, key.size()));
        std::int32_t value = 0;
        (void)kiv::idx_find(h, k, value);
        if (i % 3 == 0) (void)kiv::idx_add(h, k, std::int32_t(i + 1));
        if (i % 5 == 0) (void)kiv::idx_remove(h, k, std::int32_t(i + 1));
    }
    (void)kiv::idx_close(h);
    return 0;
}
