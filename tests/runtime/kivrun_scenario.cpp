// The run-time module's fixture and its help file.
#include "tests/runtime/kivrun_scenario.hpp"

namespace kiv::test {

// Writes the help source the tests compile, and loads Kivrun with a chosen settings block on a
// fresh machine before the application that will call it starts.
std::string runtime_help_source() {
    std::string s = "*printf\n";
    for (int i = 0; i < 30; ++i) s += "printf line " + std::to_string(i) + "\n";
    s += "*println\nprintln text\n*PRINT\nPRINT text\n";
    s += "*notes\nfirst line\n]\nmiddle line\n]\nlast line\n";
    s += "&picture\npicture text\n?18 BIG.PCX 16 SMALL.PCX\nafter the picture\n";
    s += "*long\n" + std::string(120, 'w') + "END\n";
    return s;
}

ConfigBlock KivrunScenario::runtime_config(std::string_view help_file) {
    ConfigBlock c = as_built_kivrun();
    c.help_file = make_config_name(help_file);
    return c;
}

void KivrunScenario::boot_kivrun(const ConfigBlock& config, AppScreen screen, pc::MachineConfig machine) {
    config_ = config;
    power_on(std::move(machine));
    kivrun_ = std::make_shared<Kivrun>(config);
    // The exit code is only stored: tests that need Kivrun resident must check load_code, since
    // the application starts even after a refusal.
    load_code = pc::test::run_program(sc_->machine(), kivrun_, 100);
    start_app(screen);
}

} // namespace kiv::test
