// The snapshot is read and written with the help program's own codec, so
// that the name field, the review list and the viewing position are the
// ones the pop-up uses.
#include "session/program_follower.hpp"

#include <fstream>
#include <iostream>
#include <sstream>
#include <system_error>

#include "config/config_block.hpp"

namespace kiv::session {

namespace fs = std::filesystem;

namespace {

std::string name_field(std::span<const std::uint8_t, settings_snapshot_size> snapshot) {
    std::string name;
    for (std::size_t i = 0; i + 1 < config_name_size && snapshot[i] != 0; ++i) name += static_cast<char>(snapshot[i]);
    return name;
}

} // namespace

ProgramFollower::ProgramFollower(fs::path programs_file, Foreground foreground)
    : programs_file_(std::move(programs_file)), foreground_(std::move(foreground)) {}

std::string ProgramFollower::field_name(const fs::path& file) {
    // DOS's drive C: is the host's root: a host path names the file.
    const std::string name = file.string();
    return name.size() + 1 <= config_name_size ? name : std::string();
}

void ProgramFollower::reload() {
    std::error_code ec;
    const auto time = fs::last_write_time(programs_file_, ec);
    if (ec) {
        map_ = {};
        loaded_ = false;
        return;
    }
    if (loaded_ && time == loaded_time_) return;
    std::ifstream in(programs_file_, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    map_ = parse_program_map(text.str(), programs_file_.parent_path());
    loaded_time_ = time;
    loaded_ = true;
    // The session's standard error is its log (KIV_SESSION_LOG).
    for (const std::string& problem : map_.problems)
        std::cerr << "kivpc: " << programs_file_.string() << ": " << problem << ", not taken\n";
}

bool ProgramFollower::on_popup(std::span<std::uint8_t, settings_snapshot_size> snapshot) {
    const std::string current = name_field(snapshot);
    // What the user did in this file since it came up is what comes back
    // next time.
    std::copy(snapshot.begin(), snapshot.end(), saved_[current].begin());
    const std::string program = foreground_ ? foreground_() : std::string();
    const bool by_hand = chosen_by_hand_.exchange(false);
    const bool changed = !seen_program_ || program != last_program_;
    seen_program_ = true;
    last_program_ = program;
    if (program.empty() || by_hand || !changed) return false;
    if (programs_file_.empty()) return false;
    reload();
    const std::optional<fs::path> file = map_.file_for(program);
    if (!file) return false;
    const std::string wanted = field_name(*file);
    if (wanted.empty() || wanted == current) return false;
    const auto saved = saved_.find(wanted);
    if (saved != saved_.end()) {
        std::copy(saved->second.begin(), saved->second.end(), snapshot.begin());
        return true;
    }
    // A file not used before in this session: what request 2 would leave.
    ConfigBlock config;
    ResidentState state;
    read_settings_snapshot(snapshot, config, state);
    config.help_file = make_config_name(wanted);
    config.review_count = 0;
    config.review_position = 0;
    state.keyword_index = 0;
    state.menu_top = 0;
    state.menu_cursor = 0;
    state.top_line = 0;
    state.left_column = 0;
    state.quick_return = 0;
    write_settings_snapshot(config, state, snapshot);
    return true;
}

std::string process_name(int pid) {
    if (pid <= 0) return {};
    std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(in, name);
    return name;
}

} // namespace kiv::session
