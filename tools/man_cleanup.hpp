// Ctrl-C (or a hang-up, or kill) during a kivman run must leave no partial
// help file, source or cache behind. The files being written are named
// here; the signal handler removes them and the scratch directory, then
// ends the program as the signal would have.
#pragma once

#include <filesystem>

namespace kiv {

void install_man_cleanup();
// Up to four paths at a time; directories are removed after the files.
void add_partial_file(const std::filesystem::path& path);
void add_partial_directory(const std::filesystem::path& path);
void clear_partial_files();

} // namespace kiv
