// The merge's text maps over the keyword index library.
#include "merge/text_map.hpp"

#include "format/little_endian.hpp"

#include "pc/names.hpp"

#include <fcntl.h>
#include <unistd.h>
#include <array>
#include <cstdlib>
#include <string>
#include <system_error>

namespace kiv {

namespace {

// Keeps a map from 32-bit pointers to values in an index file in the temporary directory. create()
// claims a file name and has the index made there, open() gets handle_, and find(), add() and
// remove() work through that handle with the key from key_of(). discard(), also run by the
// destructor, closes the index and then deletes the file.
std::array<std::uint8_t, 4> key_of(std::uint32_t text_pointer) {
    // The four bytes as the help file stores them.
    std::array<std::uint8_t, 4> key{};
    le::put32(key.data(), text_pointer);
    return key;
}

} // namespace

std::filesystem::path temp_directory() {
    const char* tmp = std::getenv("TMP");
    if (tmp != nullptr && *tmp != '\0') {
        if (auto dir = find_existing(tmp)) {
            std::error_code ec;
            if (std::filesystem::is_directory(*dir, ec)) return *dir;
        }
    }
    return ".";
}

bool TextMap::create() {
    const std::filesystem::path dir = temp_directory();
    // A numeric name no other file has: claim it first, then let the index
    // library write it.
    const unsigned base = unsigned(getpid()) % 100000u * 100u;
    // Process id 1234 starts at 123400 and moves on by one for each name taken; neighbouring ids
    // start 100 apart.
    for (unsigned attempt = 0; attempt < 100000u; ++attempt) {
        const std::filesystem::path candidate = dir / std::to_string((base + attempt) % 100000000u);
        // O_EXCL makes the test for the name and its creation one step, so two processes cannot
        // both claim it.
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return false;
        }
        ::close(fd);
        path_ = candidate;
        // Set before idx_create, so discard() removes the file even when that call fails.
        created_ = true;
        return idx_create(path_, "FU", 4, 'C') == IdxStatus::ok;
    }
    return false;
}

bool TextMap::open() {
    return idx_open(path_, handle_) == IdxStatus::ok;
}

bool TextMap::find(std::uint32_t text_pointer, std::int32_t& value) {
    return idx_find(handle_, key_of(text_pointer), value) == IdxStatus::ok;
}

bool TextMap::add(std::uint32_t text_pointer, std::int32_t value) {
    return idx_add(handle_, key_of(text_pointer), value) == IdxStatus::ok;
}

bool TextMap::remove(std::uint32_t text_pointer, std::int32_t value) {
    return idx_remove(handle_, key_of(text_pointer), value) == IdxStatus::ok;
}

void TextMap::discard() {
    if (handle_ != no_index) {
        (void)idx_close(handle_);
        handle_ = no_index;
    }
    if (created_) {
        // Errors go to ec and are dropped, as a throw out of the destructor would end the program.
        std::error_code ec;
        std::filesystem::remove(path_, ec);
        created_ = false;
    }
}

} // namespace kiv
