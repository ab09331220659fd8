// The report of KIVMODE: banner, the header's fields with each colon in
// column 22, and the best-bet mode; no line ends the report.
#include "tools/kivmode.hpp"

#include "pc/names.hpp"
#include "picture/byte_source.hpp"
#include "picture/capture_file.hpp"

#include <array>
#include <cstdio>

namespace kiv {

namespace {

// Recognises a picture file from its first bytes and builds the report as one string.
// kivmode_output checks the argument, finds and reads the file, then hands over to header_report
// for a run-length picture or capture_report for a capture file. header_report prints the decoded
// fields and asks best_bet_mode for the last line. The pieces begin with a newline instead of
// ending in one, so they join directly behind the banner.
constexpr std::string_view banner = "KIVMODE 1.0  KIV Help Systems\n";
constexpr std::string_view rule = "\n==========================================";

template <typename... Args>
std::string format(const char* pattern, Args... args) {
    // The first call writes nothing and only measures; an error gives a negative count and so an
    // empty string.
    const int n = std::snprintf(nullptr, 0, pattern, args...);
    std::string s(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    // The extra byte is for the terminator, which lands on the one the string already keeps behind
    // its last character.
    std::snprintf(s.data(), s.size() + 1, pattern, args...);
    return s;
}

// The int{} braces give %d the int it expects and refuse, at compile time, a field type that would
// not fit.
std::string header_report(const std::string& name, const PictureHeader& h) {
    std::string out;
    out += format("\n                 File: %s", name.c_str());
    out += format("\n              Version: %d", int{h.version});
    out += format("\n           Bits/pixel: %d", int{h.bits_per_pixel});
    out += format("\n    Upper left corner: (%d,%d)", int{h.x_min}, int{h.y_min});
    out += format("\n   Lower right corner: (%d,%d)", int{h.x_max}, int{h.y_max});
    out += format("\nHorizontal resolution: %d", int{h.horizontal_resolution});
    out += format("\n  Vertical resolution: %d", int{h.vertical_resolution});
    out += format("\n           Bit planes: %d", int{h.planes});
    // Bytes per raster line is a signed word to this report.
    out += format("\n         Bytes/raster: %d", int{static_cast<std::int16_t>(h.bytes_per_line)});
    out += rule;
    out += "\n        Best bet mode: ";
    out += best_bet_mode(h);
    return out;
}

// No header is decoded here, so the mode is fixed and only the name varies.
std::string capture_report(const std::string& name) {
    std::string out = format("\n                 File: %s", name.c_str());
    out += "\n     probably KIVCAPT VGA file";
    out += rule;
    out += "\n        Best bet mode: 19";
    return out;
}

} // namespace

// Decides by planes and bits first, then by size: 4 planes of 1 bit at 640 by 350 give "16", while
// 1 plane of 4 bits gives "none" at any size.
std::string_view best_bet_mode(const PictureHeader& h) {
    const int planes = h.planes;
    const int bits = h.bits_per_pixel;
    const int width = h.horizontal_resolution;
    const int height = h.vertical_resolution;
    const int raster = static_cast<std::int16_t>(h.bytes_per_line);
    if (planes == 1) {
        // Only the raster length counts here, not the width: 90 bytes hold 720 one-bit pixels.
        if (bits == 1) return raster == 90 ? "20" : "6";
        if (bits == 2) return "4  (or 5)";
        return "none";
    }
    if (planes == 4 && bits == 1) {
        // Every width at 200 lines is settled inside this branch, so 640 by 200 gives "14" and
        // never reaches the tests below.
        if (height == 200) {
            if (width == 320) return "13";
            if (width == 640) return "14";
            return "16 (?)";
        }
        if (width == 640 && height == 350) return "16";
        if (width == 640 && height == 480) return "18";
        return "16 (?)";
    }
    return "none";
}

std::string kivmode_output(const std::vector<std::string>& arguments, int& status) {
    std::string out(banner);
    // Failure is the starting value, so the early returns need not set it; only the two report
    // branches change it to 0.
    status = 1;
    if (arguments.size() != 1) {
        out += "usage: kivmode <filename>\n   where <filename> is an graphics image file";
        return out;
    }
    const std::string& name = arguments[0];
    const auto path = find_existing(name);
    if (!path) {
        out += format("cannot open %s", name.c_str());
        return out;
    }
    FileSource file(*path);
    if (!file.is_open()) {
        out += format("cannot open %s", name.c_str());
        return out;
    }
    std::array<std::uint8_t, picture_header_read_size> bytes{};
    // A short read ends here, so the recognisers below see only a completely filled buffer.
    if (file.read_at(0, bytes) < bytes.size()) {
        out += format("%s too small - not an image", name.c_str());
        return out;
    }
    if (is_run_length_picture(bytes)) {
        const auto header = decode_picture_header(bytes);
        out += header_report(name, *header);
        status = 0;
    } else if (is_capture_file(bytes)) {
        out += capture_report(name);
        status = 0;
    } else {
        out += format("%s not an image", name.c_str());
    }
    return out;
}

} // namespace kiv
