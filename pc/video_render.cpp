// The screen as RGB pixels (filled in below) and PNG snapshots.
#include "pc/video.hpp"

namespace kiv::pc {

Rgb Video::attribute_colour(std::uint8_t) const { return {}; }
Image Video::snapshot_text() const { return {}; }
Image Video::snapshot_graphics() const { return {}; }
Image Video::snapshot() const { return text_mode() ? snapshot_text() : snapshot_graphics(); }
bool Video::save_png(const std::filesystem::path&, std::string* error) const {
    if (error) *error = "not yet";
    return false;
}

} // namespace kiv::pc
