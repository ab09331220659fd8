// Prints the hot keys and help file of the block in its own executable, as
// a resident program reads its settings when it is loaded.
#include "config/block_file.hpp"

#include <cstdio>
#include <string>

int main() {
    kiv::ConfigBlock block;
    const auto status = kiv::read_own_config_block(kiv::own_executable_path(), block);
    if (status != kiv::BlockFileStatus::ok) {
        std::printf("%s\n", kiv::block_file_message(status, "probe").c_str());
        return 1;
    }
    std::printf("%02X/%02X %02X/%02X speed %u file '%s' video '%s'\n", block.main_scan, block.main_shift,
                block.quick_scan, block.quick_shift, block.paste_speed,
                std::string(kiv::config_name_text(block.help_file)).c_str(),
                std::string(kiv::config_name_text(block.video_file)).c_str());
    return 0;
}
