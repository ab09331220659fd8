// Keys through the PC's keyboard with their terminal bytes: the word the
// BIOS stores is tagged with them, and a key the BIOS stores no word for
// goes beside, once, even when the buffer is flushed between the two.
#include "session/key_passage.hpp"
#include "pc/bios.hpp"
#include "pc/keyboard_controller.hpp"
#include "pc/layout.hpp"
#include "pc/machine.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kiv::session {
namespace {

class KeyPassageTest : public ::testing::Test {
protected:
    KeyPassageTest()
        : passage_(KeyPassage::Hooks{[](pc::Machine&) { return true; },
                                     [this](const std::string& bytes, bool) { beside_ += bytes; }, nullptr}) {
        machine_.sti();
    }
    // Types the key and lets INT 09h take its codes, up to the point where
    // the passage looks at what became of it.
    void type(std::vector<std::uint8_t> codes, std::string bytes) {
        DecodedKey k;
        k.codes = std::move(codes);
        k.bytes = std::move(bytes);
        passage_.add(k);
        (void)passage_.pump(machine_);
        for (int i = 0; i < 8 && machine_.keyboard().queued(); ++i) machine_.poll();
        machine_.poll();
    }
    void settle() { (void)passage_.pump(machine_); }
    std::uint16_t bda(std::uint16_t offset) { return machine_.memory().read16(pc::FarPtr{pc::bios_segment, offset}); }

    pc::Machine machine_;
    std::string beside_;
    KeyPassage passage_;
};

TEST_F(KeyPassageTest, AStoredWordCarriesTheTerminalBytes) {
    const std::uint16_t slot = bda(pc::bda::buffer_tail);
    type({0x17, 0x97}, "i");
    settle();
    ASSERT_EQ(machine_.bios().buffer_count(), 1);
    const auto tagged = passage_.take(slot, bda(slot));
    ASSERT_TRUE(tagged);
    EXPECT_EQ(tagged->bytes, "i");
    EXPECT_EQ(beside_, "");
}

TEST_F(KeyPassageTest, AWordFlushedBeforeTheKeySettlesDoesNotComeAgainBeside) {
    // A stopped paste empties the buffer (tail back to head) at the
    // program's next keyboard call, which may come just after INT 09h
    // stored the key: the key is gone, not typed twice.
    type({0x17, 0x97}, "i");
    machine_.memory().write16(pc::FarPtr{pc::bios_segment, pc::bda::buffer_tail}, bda(pc::bda::buffer_head));
    settle();
    EXPECT_EQ(beside_, "");
}

TEST_F(KeyPassageTest, AKeyWithNoWordGoesBesideOnce) {
    // Alt+. : the BIOS has no word for it.
    type({0x38, 0x34, 0xB4, 0xB8}, "\x1b.");
    settle();
    EXPECT_EQ(machine_.bios().buffer_count(), 0);
    EXPECT_EQ(beside_, "\x1b.");
}

} // namespace
} // namespace kiv::session
