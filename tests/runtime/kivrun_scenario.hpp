// The run-time module's scenario fixture: the help program's fixture (the
// scratch directory, kivcomp, the machine and the scripted application that
// makes private-function calls) with Kivrun loaded in place of Kivtop, and
// the help file every test of the module reads.
#pragma once

#include "runtime/kivrun.hpp"
#include "tests/viewer/kivtop_scenario.hpp"

#include <memory>
#include <string>
#include <vector>

namespace kiv::test {

// Entries: printf (a 30-line text), println, PRINT, notes (two notes lines),
// picture ('&' with a mode 18 and a mode 16 picture), long (a wide line).
[[nodiscard]] std::string runtime_help_source();

class KivrunScenario : public KivtopScenario {
protected:
    // The as-built run-time block naming `help_file` (extension included).
    [[nodiscard]] static ConfigBlock runtime_config(std::string_view help_file = "help.KIV");
    // The machine, Kivrun loaded (its exit code in load_code), the application started.
    void boot_kivrun(const ConfigBlock& config, AppScreen screen = {}, pc::MachineConfig machine = {});
    // Request 1 for `keyword`, left running in the viewer (or returned).
    void show(std::string_view keyword, std::uint64_t ticks = 6) { request(1, text_data(keyword), 0, ticks); }
    // The last request has not returned yet: the viewer is up.
    [[nodiscard]] bool viewer_open() const { return !app_->done.empty() && !app_->done.back().result; }

    std::shared_ptr<Kivrun> kivrun_;
    int load_code = -1;
};

} // namespace kiv::test
