// What the scenarios of the Main Menu, the ASCII table, Change file and the
// screen pick share: a small help file whose keywords the application's
// screen shows, Kivtop booted with the Main Menu first, and reading cells.
#pragma once

#include "tests/viewer/kivtop_scenario.hpp"

#include "pc/keys.hpp"

#include <string>

namespace kiv::test {

// Keywords: "application" and "apply" (the application's rows begin with
// "Application row N"), "beta", and "row" for a word of its own.
inline const std::string menu_source =
    "*application\n"
    "The application entry.\n"
    "*apply\n"
    "The apply entry.\n"
    "*beta\n"
    "The beta entry.\n"
    "*rowing\n"
    "The rowing entry.\n";

class MenuScenario : public KivtopScenario {
protected:
    // Compiles menu_source as help.KIV and boots with the Main Menu first.
    void boot_menus(AppScreen screen = {}, pc::Adaptor adaptor = pc::Adaptor::vga) {
        compile("help", menu_source);
        ConfigBlock c = config_for("help");
        c.initial_screen = 0;
        pc::MachineConfig machine;
        machine.adaptor = adaptor;
        boot(c, screen, machine);
    }

    // `n` cells of row r from column c as raw bytes.
    [[nodiscard]] std::string cells(int r, int c, int n) const {
        return row(r).substr(static_cast<std::size_t>(c), static_cast<std::size_t>(n));
    }

    [[nodiscard]] bool shows(std::string_view text) const { return screen_text().find(text) != std::string::npos; }

    [[nodiscard]] const ConfigBlock& live() { return kivtop().config(); }

    // What each screen shows of itself.
    static constexpr std::string_view main_menu_mark = "Kivtop 1.00";
    static constexpr std::string_view keyword_menu_mark = "ENTER:pick ESC:quit F1,F2:keyword F3:text";
    static constexpr std::string_view ascii_mark = " SPACE:other half  ESC:quit ";
    static constexpr std::string_view change_file_mark = " Current File: ";
    static constexpr std::string_view viewer_mark = " Arrow keys:scroll";
};

} // namespace kiv::test
