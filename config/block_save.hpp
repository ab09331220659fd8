// Saving an edited configuration window without ever leaving a damaged
// executable: the whole file is written to a temporary copy beside it, with
// its mode, flushed to disk and renamed over the original. Any failure
// removes the copy and leaves the original exactly as it was.
#pragma once

#include "config/block_file.hpp"

#include <filesystem>

namespace kiv {

// Whether the file may be edited: a regular file that opens for reading and
// writing and has a write permission bit (root's open ignores the bits, the
// user's choice to make the file read-only is kept all the same).
[[nodiscard]] bool config_file_writable(const std::filesystem::path& file);

// Writes the file with `window` in place of its last 4096 bytes. Fails with
// write_error (original untouched) when the file changed length since it
// was read, is read-only, or the copy cannot be written or renamed.
[[nodiscard]] BlockFileStatus save_config_copy(const ConfigWindow& window);

} // namespace kiv
