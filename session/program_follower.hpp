// Help that follows the program in front of the session's terminal: as a
// hot key pops the help up over a program that the programs file maps to
// a help file, the help uses that file, and what the user last did in it
// (keyword menu position, review list, last entry: the settings snapshot
// of requests 3 and 4) comes back. A file chosen by hand (Change file,
// kivuse) holds until the program in front changes.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <span>
#include <string>

#include "session/program_map.hpp"
#include "viewer/resident_state.hpp"

namespace kiv::session {

class ProgramFollower {
public:
    using Snapshot = std::array<std::uint8_t, settings_snapshot_size>;
    // The name of the program in front of the terminal, empty when unknown.
    using Foreground = std::function<std::string()>;

    ProgramFollower(std::filesystem::path programs_file, Foreground foreground);

    // On the machine's thread, as a hot key pops the help up. True when it
    // left another snapshot in `snapshot`.
    bool on_popup(std::span<std::uint8_t, settings_snapshot_size> snapshot);

    // From any thread: a request chose a help file (or a whole snapshot).
    void chosen_by_hand() { chosen_by_hand_ = true; }

    // The name the help file field holds for a host path; empty when it
    // does not fit the field.
    [[nodiscard]] static std::string field_name(const std::filesystem::path& file);

private:
    void reload();

    std::filesystem::path programs_file_;
    Foreground foreground_;
    ProgramMap map_;
    std::filesystem::file_time_type loaded_time_{};
    bool loaded_ = false;
    std::atomic<bool> chosen_by_hand_{false};
    bool seen_program_ = false;
    std::string last_program_;
    std::map<std::string, Snapshot> saved_; // by the help file field's text
};

// The name of a process group's leader as the kernel keeps it (comm).
[[nodiscard]] std::string process_name(int pid);

} // namespace kiv::session
