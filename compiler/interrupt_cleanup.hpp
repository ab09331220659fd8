// An interrupted run (Ctrl-C, a hang-up, kill) must not leave a partial help
// file behind any more than a failed one does. The driver names the help
// file's temporary here while it is being written; the signal handler deletes it and
// ends the program as the signal would have. (The temporary file needs no
// such care: it has no name on disk once created.)
#pragma once

#include <filesystem>

namespace kiv {

void install_interrupt_cleanup();
void set_partial_output(const std::filesystem::path& path);
void clear_partial_output();

} // namespace kiv
