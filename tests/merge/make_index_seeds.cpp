// Writes sound index files into a folder, as seeds for the index fuzz
// target: one leaf, two and three levels, short and long character keys and
// double keys, holding the keys the target looks for among others. From an
// empty corpus the fuzzer never gets past the header checks.
#include "merge/index.hpp"

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

namespace {

struct Seed {
    const char* name;
    int key_length;
    char kind;
    int entries;
};

constexpr Seed seeds[] = {
    {"leaf.idx", 4, 'C', 30},        {"two_levels.idx", 4, 'C', 400}, {"three_levels.idx", 4, 'C', 3000},
    {"long_keys.idx", 60, 'C', 200}, {"doubles.idx", 8, 'D', 300},    {"removed.idx", 12, 'C', 500},
};

bool write_seed(const std::filesystem::path& path, const Seed& s) {
    if (kiv::idx_create(path, "seed", s.key_length, s.kind) != kiv::IdxStatus::ok) return false;
    kiv::IndexHandle h = kiv::no_index;
    if (kiv::idx_open(path, h) != kiv::IdxStatus::ok) return false;
    std::mt19937 random(static_cast<std::uint32_t>(s.entries));
    std::array<std::uint8_t, 100> key{};
    const auto length = static_cast<std::size_t>(s.key_length);
    bool sound = true;
    for (int i = 0; i < s.entries && sound; ++i) {
        // The fuzz target's own keys first, then random ones.
        for (std::size_t b = 0; b < key.size(); ++b) {
            key[b] = i < 64 ? std::uint8_t(i * 37 + int(b)) : std::uint8_t(random());
        }
        sound = kiv::idx_add(h, std::span<const std::uint8_t>(key.data(), length), i + 1) == kiv::IdxStatus::ok;
    }
    // Half of them taken out again: nodes that have merged and shrunk.
    if (std::string(s.name) == "removed.idx") {
        for (int i = 0; i < 64 && sound; i += 2) {
            for (std::size_t b = 0; b < key.size(); ++b) key[b] = std::uint8_t(i * 37 + int(b));
            sound = kiv::idx_remove(h, std::span<const std::uint8_t>(key.data(), length), i + 1) == kiv::IdxStatus::ok;
        }
    }
    return kiv::idx_close(h) == kiv::IdxStatus::ok && sound;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_index_seeds FOLDER\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    for (const Seed& s : seeds) {
        if (!write_seed(folder / s.name, s)) {
            std::fprintf(stderr, "make_index_seeds: cannot write %s\n", (folder / s.name).c_str());
            return 1;
        }
    }
    return 0;
}
