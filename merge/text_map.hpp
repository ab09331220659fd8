// A text map of the merge: an index file (4-byte byte keys) from an input's
// text pointer to 1 while its block is unwritten, or to the block's output
// text pointer once written. The file lives in a temporary directory under
// a unique numeric name and is deleted when the merge ends, however it ends.
#pragma once

#include "merge/index.hpp"

#include <cstdint>
#include <filesystem>

namespace kiv {

// The directory named by TMP when it exists, else the current directory.
[[nodiscard]] std::filesystem::path temp_directory();

class TextMap {
public:
    TextMap() = default;
    ~TextMap() { discard(); }
    TextMap(const TextMap&) = delete;
    TextMap& operator=(const TextMap&) = delete;

    // Makes the file (idx_create with description "FU", key length 4, kind 'C').
    [[nodiscard]] bool create();
    [[nodiscard]] bool open();
    [[nodiscard]] bool find(std::uint32_t text_pointer, std::int32_t& value);
    [[nodiscard]] bool add(std::uint32_t text_pointer, std::int32_t value);
    [[nodiscard]] bool remove(std::uint32_t text_pointer, std::int32_t value);
    // Closes the index if open and deletes its file if made.
    void discard();

    [[nodiscard]] const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    bool created_ = false;
    IndexHandle handle_ = no_index;
};

} // namespace kiv
