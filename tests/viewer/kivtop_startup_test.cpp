// Kivtop's start-up on the simulated PC: the banner, a second start that
// finds the first copy, the block read from the program's own file, and
// the hot key in screen modes where the pop-up must not appear.
#include "tests/viewer/kivtop_scenario.hpp"

#include "installer/block_file.hpp"
#include "pc/keys.hpp"

namespace kiv::test {
namespace {

const std::string small_source =
    "*alpha\n"
    "The first entry.\n"
    "*beta\n"
    "The second entry.\n";

class KivtopStartup : public KivtopScenario {};

TEST_F(KivtopStartup, SecondStartFindsTheFirstCopy) {
  compile("help", small_source);
  power_on();
  auto first = std::make_shared<Kivtop>(config_for("help"));
  auto second = std::make_shared<Kivtop>(config_for("help"));
  EXPECT_EQ(load(first), 0);
  const std::string after_first = screen_text();
  EXPECT_EQ(row(0).substr(0, 20), "Kivtop Version 1.00 ");
  EXPECT_NE(after_first.find("Kivtop loading"), std::string::npos);
  EXPECT_EQ(after_first.find("already loaded"), std::string::npos);
  EXPECT_EQ(load(second), 0);
  EXPECT_NE(screen_text().find("Kivtop already loaded"), std::string::npos);
  EXPECT_EQ(machine().resident_psps().size(), 1u);

  // The first copy still answers: the hot key shows its Keyword Menu.
  kivtop_ = first;
  config_ = config_for("help");
  start_app();
  first->config().initial_screen = 1;
  hot_key();
  EXPECT_NE(screen_text().find("alpha"), std::string::npos) << screen_text();
  press(pc::scan::kEsc);
  EXPECT_EQ(screen_text().find("alpha"), std::string::npos);
}

} // namespace
} // namespace kiv::test
