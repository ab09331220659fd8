// The installer's scenario fixture: a stand-in `kivtop` (some program
// bytes with the build's configuration trailer appended by the build's own
// tool code), KIVPINST run on a machine of its own in virtual time, keys
// pressed a few ticks apart, and the block read back from the file.
#pragma once

#include "config/block_file.hpp"
#include "installer/kivpinst.hpp"
#include "pc/keys.hpp"
#include "pc/layout.hpp"
#include "pc/video.hpp"
#include "tests/support/file_bytes.hpp"
#include "tests/support/scenario.hpp"
#include "tests/support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kiv::test {

// A file laid out as the build leaves `kivtop`: program bytes, then the
// 4096-byte trailer holding `block`.
inline void make_stand_in(const std::filesystem::path& file, const ConfigBlock& block,
                          std::size_t program_bytes = 9000) {
    std::vector<std::uint8_t> program(program_bytes);
    for (std::size_t i = 0; i < program.size(); ++i) program[i] = static_cast<std::uint8_t>(i * 7 + 3);
    write_bytes(file, program);
    ASSERT_EQ(append_config_trailer(file, block), BlockFileStatus::ok);
}

class PinstTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(dir_.path().empty());
        kivtop_ = dir_.path() / "kivtop";
        make_stand_in(kivtop_, as_built_kivtop());
        original_ = read_bytes(kivtop_);
    }

    // A new machine for the next run of the installer in the same test.
    void fresh_machine() {
        scenario_.reset();
        scenario_ = std::make_unique<pc::test::Scenario>();
    }
    void start(IdentifyCall identify = {}) {
        pinst_ = std::make_shared<Kivpinst>(kivtop_, std::move(identify));
        scenario_->start(pinst_, {}, 3);
    }
    void key(pc::KeyPress k) { scenario_->press(k, 3); }
    void key(std::uint8_t scan) { key(pc::key(scan)); }
    void keys(std::initializer_list<std::uint8_t> scans) {
        for (auto s : scans) key(s);
    }
    void type(std::string_view text) { scenario_->type(text, 3 + text.size()); }
    void esc() { key(pc::scan::esc); }
    void enter() { key(pc::scan::enter); }
    // The main menu's item by its letter.
    void item(char letter) { type(std::string(1, letter)); }
    void save(bool yes) {
        item('E');
        item(yes ? 'Y' : 'N');
    }

    [[nodiscard]] std::string row(int r) { return scenario_->rows().at(static_cast<std::size_t>(r)); }
    [[nodiscard]] std::string text_at(int r, int c, std::size_t n) {
        return row(r).substr(static_cast<std::size_t>(c), n);
    }
    [[nodiscard]] std::uint8_t attribute_at(int r, int c) {
        return scenario_->machine().memory().read8(
            pc::FarPtr{0xB800, static_cast<std::uint16_t>((r * 80 + c) * 2 + 1)});
    }
    [[nodiscard]] std::uint8_t glyph_at(int r, int c) { return scenario_->machine().video().char_at(r, c); }

    // The block as the installer's reader finds it in the file now.
    [[nodiscard]] ConfigBlock block_now() {
        ConfigWindow window;
        EXPECT_EQ(locate_config_block(kivtop_, BlockAccess::read_only, window), BlockFileStatus::ok);
        return read_config_fields(window);
    }
    [[nodiscard]] std::size_t block_offset() {
        ConfigWindow window;
        EXPECT_EQ(locate_config_block(kivtop_, BlockAccess::read_only, window), BlockFileStatus::ok);
        return static_cast<std::size_t>(window.position) + window.block_at;
    }
    // Every byte of the file that differs from the original, by block offset
    // (file offset when outside the block's reach).
    [[nodiscard]] std::map<long, std::uint8_t> changes() {
        const auto now = read_bytes(kivtop_);
        EXPECT_EQ(now.size(), original_.size());
        const auto base = static_cast<long>(block_offset());
        std::map<long, std::uint8_t> out;
        for (std::size_t i = 0; i < now.size() && i < original_.size(); ++i) {
            if (now[i] != original_[i]) out[static_cast<long>(i) - base] = now[i];
        }
        return out;
    }
    [[nodiscard]] bool file_unchanged() { return read_bytes(kivtop_) == original_; }
    // Names in the directory other than kivtop (a temporary copy left behind).
    [[nodiscard]] std::vector<std::string> strays() {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(dir_.path())) {
            if (e.path().filename() != "kivtop") out.push_back(e.path().filename().string());
        }
        return out;
    }

    TempDir dir_{"pinst"};
    std::filesystem::path kivtop_;
    std::vector<std::uint8_t> original_;
    std::unique_ptr<pc::test::Scenario> scenario_ = std::make_unique<pc::test::Scenario>();
    std::shared_ptr<Kivpinst> pinst_;
};

} // namespace kiv::test
