// The command line of kivpic and the conversion: read, scale when asked,
// choose the mode's palette, dither, write, and print the graphics line.
#include "tools/kivpic.hpp"

#include "picture/picture_modes.hpp"
#include "tools/dither.hpp"
#include "tools/image_file.hpp"
#include "tools/mode_palette.hpp"
#include "tools/picture_check.hpp"
#include "tools/picture_pack.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <fstream>
#include <optional>

namespace kiv {

namespace {

// The limit is an 8-character stem plus a dot and a 3-letter extension, so a name from
// default_name fits by construction; only a name given with -o can exceed it.
constexpr std::size_t picture_name_limit = 12; // the graphics line's name field

const char* usage =
    "Usage: kivpic IMAGE [MODE] [-s] [-o FILE]\n"
    "       kivpic --check NAME\n"
    " MODE is 4, 5, 6, 13, 14, 16, 18 or 19 (the default); -s scales the image to fit the screen.\n";

struct Options {
    std::string image;
    int mode = 19;
    bool scale = false;
    std::string output;
};

// The number must use up the whole text: "13" gives 13, while "13x", an empty string or a value
// too large for int gives nothing. Whether the mode exists is left to the caller.
std::optional<int> parse_mode(const std::string& text) {
    int mode = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), mode);
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return mode;
}

// The image's name, cut to 8 characters, with the picture file's extension.
std::string default_name(const std::string& image, int mode) {
    // The directory and the last extension go first, so the cut counts only the name itself:
    // "shots/holidaypic.png" in mode 19 becomes "HOLIDAYP.PIC".
    std::string stem = std::filesystem::path(image).stem().string();
    if (stem.size() > 8) stem.resize(8);
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // bytes above 127 can be in a plain char.
    for (char& c : stem) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return stem + (mode == 19 ? ".PIC" : ".PCX");
}

std::string caption_of(const std::string& image) {
    std::string caption = std::filesystem::path(image).stem().string();
    // The caption is printed between double quotes on the graphics line, so a quote inside it
    // would end it early.
    std::erase(caption, '"');
    return caption;
}

// Both the size and the name are checked before the output is opened, so a refused image leaves an
// existing file of that name untouched.
int convert(const Options& o, std::ostream& out, std::ostream& err) {
    std::string why;
    auto image = load_image(o.image, why);
    if (!image) {
        err << "kivpic: cannot read " << o.image << ": " << why << "\n";
        return 1;
    }
    // The result is used without a test: o.mode is either the default 19 or a value that kivpic
    // has passed through picture_mode_supported. A new caller must keep to that.
    const auto mode = picture_mode(o.mode);
    // Scaling comes before the size check, so that an image too large by itself can still be
    // converted with -s.
    if (o.scale) *image = scale_to_fit(*image, mode->pixels_per_line, mode->lines);
    if (image->width > largest_picture_side || image->height > largest_picture_side) {
        err << "kivpic: " << o.image << " is " << image->width << " x " << image->height
            << " pixels; a picture has at most " << largest_picture_side << " a side (-s scales it to the screen)\n";
        return 1;
    }
    const std::string output = o.output.empty() ? default_name(o.image, o.mode) : o.output;
    // Only the last part of the path goes on the graphics line and counts against the limit:
    // "out/VIEW.PIC" counts as 8 characters. A path ending in a slash has no last part and is
    // refused.
    const std::string name = std::filesystem::path(output).filename().string();
    if (name.empty() || name.size() > picture_name_limit) {
        err << "kivpic: the picture file name " << name << " does not fit a graphics line (at most "
            << picture_name_limit << " characters)\n";
        return 1;
    }
    const ModePalette palette = choose_palette(*image, o.mode);
    const std::vector<std::uint8_t> pixels = dither(*image, palette.colours);
    const std::vector<std::uint8_t> file = picture_file(pixels, image->width, image->height, palette);
    std::ofstream f(output, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    // Closing before the test flushes the buffered bytes, so a full disk shows up in the stream's
    // state as well as a failed open or write.
    f.close();
    if (!f) {
        err << "kivpic: cannot write " << output << "\n";
        std::error_code ec;
        // A partly written picture is not left behind. The error_code form keeps a failing removal
        // from throwing.
        std::filesystem::remove(output, ec);
        return 1;
    }
    out << output << ": " << image->width << " x " << image->height << " pixels, mode " << o.mode << ", "
        << palette.colours.size() << " colours\n";
    out << "?" << o.mode << " " << name << " \"" << caption_of(o.image) << "\"\n";
    return 0;
}

} // namespace

int kivpic(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
    // The check is chosen only for exactly two arguments; otherwise "--check" reaches the loop and
    // is reported as an unknown option.
    if (args.size() == 2 && args[0] == "--check") return check_pictures(args[1], out, err);
    Options o;
    bool mode_given = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "-s") {
            o.scale = true;
        } else if (a == "-o" && i + 1 < args.size()) {
            o.output = args[++i];
        } else if (!a.empty() && a[0] == '-') {
            err << "kivpic: unknown option " << a << "\n" << usage;
            return 2;
        } else if (o.image.empty()) {
            o.image = a;
        } else if (!mode_given) {
            const auto mode = parse_mode(a);
            if (!mode || !picture_mode_supported(*mode)) {
                err << "kivpic: " << a << " is not a mode kivpic writes (4, 5, 6, 13, 14, 16, 18, 19)\n";
                return 2;
            }
            o.mode = *mode;
            // The flag is needed because o.mode already holds a default; with it, a third plain
            // argument is an error rather than a second mode.
            mode_given = true;
        } else {
            err << usage;
            return 2;
        }
    }
    if (o.image.empty()) {
        err << usage;
        return 2;
    }
    return convert(o, out, err);
}

} // namespace kiv
