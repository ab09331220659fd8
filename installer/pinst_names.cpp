// The screens for the default names and the paste settings: the form of
// the three names, the paste method switch and the paste speed form with
// its range check.
#include "installer/kivpinst.hpp"

#include <array>
#include <charconv>

namespace kiv {
namespace {

// Starting at column 23, an input area this wide ends at column 77 of the 80-column form. run_form
// cuts longer values to this width.
constexpr std::uint8_t name_width = 55;
constexpr std::string_view speed_message = "Must enter a number between 1 and 99";

// Returns an empty view to accept the text, otherwise the message for the description line. The
// whole text must be one number: "12a" fails because parsing stops before its end, "0" fails the
// range, and "07" passes as 7.
std::string_view check_speed(const std::string& text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size() || value < 1 || value > 99) {
        return speed_message;
    }
    return {};
}

} // namespace

// The form edits copies of the three names, so ESC leaves work_ untouched. None of the fields has
// a validation routine, so even an empty name can be accepted.
void Kivpinst::edit_names() {
    ScreenKit& kit = *kit_;
    Window form{11, 0, 9, 80, 0x1F, Frame::none};
    if (!kit.open(form)) return;
    // Must stay in the order of fields below, since the loop after the form pairs them by index.
    std::array<ConfigName*, 3> names = {&work_.help_file, &work_.video_file, &work_.graphics_dir};
    kit.put(form, 0, 2, "Current default file:");
    kit.put(form, 2, 2, "Temporary video file:");
    kit.put(form, 4, 3, "Current alt gfx dir:");
    // Current names go on rows 0, 2 and 4, each directly above its input field on rows 1, 3 and 5,
    // so the old name stays visible during typing.
    for (std::size_t i = 0; i < names.size(); ++i) {
        kit.put(form, static_cast<std::uint8_t>(2 * i), 23, config_name_text(*names[i]));
    }
    kit.put(form, 6, 11, "F10: accept new names    ESC: keep old defaults ");
    std::array<FormField, 3> fields = {{
        {1,
         0,
         "     Default help file:",
         1,
         23,
         name_width,
         FieldKind::text,
         std::string(config_name_text(work_.help_file)),
         "Enter new default help file (enter drive, path & name, but NOT extension)",
         {},
         false},
        {3,
         0,
         "   New temp video file:",
         3,
         23,
         name_width,
         FieldKind::text,
         std::string(config_name_text(work_.video_file)),
         "Enter name of file to use for saving video RAM before graphics display",
         {},
         false},
        {5,
         1,
         "Enter new alt gfx dir:",
         5,
         23,
         name_width,
         FieldKind::text,
         std::string(config_name_text(work_.graphics_dir)),
         "Enter alternate drive or directory to for graphics files in (see manual)",
         {},
         false},
    }};
    if (kit.run_form(form, fields) == form_accepted) {
        // A field the user left alone keeps its name whole, even one longer
        // than the field shows.
        for (std::size_t i = 0; i < names.size(); ++i) {
            // Once edited, the field's text replaces the whole name, including any cut made by the
            // form: a 60-character name is cut to 55, and one Backspace then stores 54.
            if (fields[i].edited) *names[i] = make_config_name(fields[i].value);
        }
    }
    kit.close(form);
}

// Each SPACE changes work_ at once, with no copy to go back to. Only ENTER leaves the loop; ESC is
// ignored like other keys.
void Kivpinst::edit_paste_method() {
    ScreenKit& kit = *kit_;
    Window window{11, 10, 4, 60, 0x1F, Frame::single};
    if (!kit.open(window)) return;
    kit.put(window, 2, 1, "   SPACE:change selection     ENTER:return to main menu   ");
    kit.hide_cursor();
    for (;;) {
        // The two texts differ in length, 38 and 33 characters, so the line is blanked first or
        // the tail of the longer one would remain. The 58 blanks fill the row between the frame's
        // sides.
        kit.put(window, 1, 1, std::string(58, ' '));
        kit.put(
            window, 1, 2,
            work_.paste_method != 0 ? "Paste by intercepting request for char" : "Paste by stuffing keyboard buffer");
        const int key = kit.read_key();
        if (key == kit_key::enter) break;
        // Any nonzero method counts as intercepting and turns to 0; 0 turns to 1.
        if (key == kit_key::space) work_.paste_method = work_.paste_method != 0 ? 0 : 1;
    }
    kit.close(window);
}

void Kivpinst::edit_paste_speed() {
    ScreenKit& kit = *kit_;
    Window form{11, 8, 4, 64, 0x1F, Frame::none};
    if (!kit.open(form)) return;
    kit.put(form, 0, 27, "(1 = slowest, 99 = fastest)");
    kit.put(form, 3, 1, "          F10:accept new speed    ESC:keep old speed          ");
    // With a single field, ENTER, TAB and the vertical arrows run check_speed and come back to the
    // same field, as (0 + 1) % 1 is 0. F10 is the only key that accepts.
    std::array<FormField, 1> fields = {{
        {1, 5, "Enter speed (1-99):", 1, 24, 2, FieldKind::digits, std::to_string(work_.paste_speed),
         "Enter a new speed for pasting (1 = slowest, 99 = fastest)", check_speed, false},
    }};
    if (kit.run_form(form, fields) == form_accepted) {
        // std::stoi cannot throw here, because run_form reports acceptance only after check_speed
        // has passed this very text as a number from 1 to 99.
        work_.paste_speed = static_cast<std::uint16_t>(std::stoi(fields[0].value));
    }
    kit.close(form);
}

} // namespace kiv
