// The installer's window, menu and form layer. Windows save the cells under
// them and put them back when closed; menus highlight an item, show its
// description and return the chosen position; forms edit fields with
// pictures and a validation routine. All of it works on the text screen of
// the installer's own machine through the resident screen services.
#pragma once

#include "config/config_block.hpp"
#include "pc/far_ptr.hpp"
#include "pc/machine.hpp"
#include "resident/services.hpp"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace kiv {

enum class Frame : std::uint8_t { none, single, double_line };

struct Window {
    std::uint8_t row = 0, column = 0;    // screen position of its top left cell
    std::uint8_t rows = 1, columns = 80; // size, frame included
    std::uint8_t attribute = 0x1F;       // text written into it
    Frame frame = Frame::none;
    std::uint16_t saved_at = 0; // where its save buffer starts in the save area
    bool open = false;
};

// Extended keys as read_key returns them: the negative of their scan code.
namespace kit_key {
inline constexpr int enter = 0x0D, escape = 0x1B, backspace = 0x08, tab = 0x09, space = 0x20;
inline constexpr int up = -0x48, down = -0x50, left = -0x4B, right = -0x4D;
inline constexpr int home = -0x47, end = -0x4F, del = -0x53, f10 = -0x44;
} // namespace kit_key

struct MenuItem {
    std::uint8_t row = 0, column = 0; // inside the window
    std::string_view label;
    char letter = 0;              // selects the item at once
    std::string_view description; // shown while the item is highlighted
};

inline constexpr int menu_escape = -2;
inline constexpr int menu_failure = -1;

enum class FieldKind : std::uint8_t { text, digits };

struct FormField {
    std::uint8_t prompt_row = 0, prompt_column = 0; // inside the window
    std::string_view prompt;
    std::uint8_t row = 0, column = 0, width = 1; // the input area
    FieldKind kind = FieldKind::text;
    std::string value; // edited in place
    std::string_view description;
    // A message when the value may not leave the field; empty to accept.
    std::function<std::string_view(const std::string&)> validate;
    bool edited = false; // set once the user changed it
};

inline constexpr int form_accepted = 7;
inline constexpr int form_escaped = 0;

class ScreenKit {
public:
    // `save_area` is `save_size` bytes of the program's memory for the cells
    // under open windows; windows are closed in the reverse order of opening.
    ScreenKit(pc::Machine& machine, pc::FarPtr save_area, std::uint16_t save_size);

    [[nodiscard]] pc::Machine& machine() { return machine_; }

    // --- Windows --------------------------------------------------------------
    [[nodiscard]] bool open(Window& window);
    void close(Window& window);
    // Text at a row and column inside the window, in its attribute or `attribute`.
    void put(const Window& window, std::uint8_t row, std::uint8_t column, std::string_view text);
    void put(const Window& window, std::uint8_t row, std::uint8_t column, std::string_view text,
             std::uint8_t attribute);
    void set_attribute(const Window& window, std::uint8_t row, std::uint8_t column, std::uint8_t count,
                       std::uint8_t attribute);
    // Text anywhere on the screen, outside any window (prompts of the hot-key
    // capture and the snow test).
    void put_screen(std::uint8_t row, std::uint8_t column, std::string_view text, std::uint8_t attribute = 0x07);
    // The one-line description window under the main menu.
    void describe(std::string_view text);
    void cursor(std::uint8_t row, std::uint8_t column);
    void hide_cursor() { cursor(25, 0); }

    // --- Keys -----------------------------------------------------------------
    // Characters as themselves, extended keys as the negative of their scan code.
    [[nodiscard]] int read_key();
    [[nodiscard]] bool key_ready();

    // --- Menus and forms --------------------------------------------------------
    // The chosen item's position, menu_escape, or menu_failure; `last` is the
    // item highlighted when the menu ended.
    [[nodiscard]] int run_menu(const Window& window, std::span<const MenuItem> items, int initial, int& last);
    // form_accepted after F10 with every field valid, form_escaped after ESC.
    [[nodiscard]] int run_form(const Window& window, std::span<FormField> fields);

    // The installer's own colours.
    static constexpr std::uint8_t highlight = 0x70;
    static constexpr std::uint8_t input = 0x30;
    static constexpr std::uint8_t description_row = 10;

private:
    void draw_frame(const Window& window);
    void show_field(const Window& window, const FormField& field);
    [[nodiscard]] pc::FarPtr cell(std::uint16_t row, std::uint16_t column) const;

    pc::Machine& machine_;
    ConfigBlock own_config_; // what the screen services need of a block: no snow
    ScreenServices services_;
    pc::FarPtr save_area_;
    std::uint16_t save_size_;
    std::uint16_t save_used_ = 0;
};

} // namespace kiv
