// Forms of the installer's screen kit. Each field shows its prompt and an
// input area; typing inserts at the cursor up to the field's width (digits
// only in a numeric field), Backspace and Del delete, Left, Right, Home and
// End move. A field is validated when the cursor leaves it (ENTER, TAB, Up,
// Down or F10); a rejected value keeps the cursor in it with the message on
// the description line. F10 accepts the form, ESC leaves it.
#include "installer/screen_kit.hpp"

#include <cctype>

namespace kiv {

void ScreenKit::show_field(const Window& window, const FormField& field) {
    std::string shown = field.value.substr(0, field.width);
    shown.resize(field.width, ' ');
    put(window, field.row, field.column, shown, input);
}

int ScreenKit::run_form(const Window& window, std::span<FormField> fields) {
    const int count = static_cast<int>(fields.size());
    if (!window.open || count == 0) return form_escaped;
    for (auto& f : fields) {
        if (f.value.size() > f.width) f.value.resize(f.width);
        put(window, f.prompt_row, f.prompt_column, f.prompt);
        show_field(window, f);
    }
    int current = 0;
    std::size_t at = fields[0].value.size();
    // Validates the current field; on success moves to `next` (or accepts).
    const auto leave = [&](int next) {
        FormField& f = fields[static_cast<std::size_t>(current)];
        if (f.validate) {
            const std::string_view message = f.validate(f.value);
            if (!message.empty()) {
                describe(message);
                return false;
            }
        }
        current = next;
        at = fields[static_cast<std::size_t>(current)].value.size();
        return true;
    };
    for (;;) {
        FormField& f = fields[static_cast<std::size_t>(current)];
        if (at > f.value.size()) at = f.value.size();
        if (f.validate == nullptr || f.validate(f.value).empty()) describe(f.description);
        show_field(window, f);
        cursor(static_cast<std::uint8_t>(window.row + f.row),
               static_cast<std::uint8_t>(window.column + f.column + (at < f.width ? at : f.width - 1)));
        const int key = read_key();
        if (key == kit_key::escape) {
            hide_cursor();
            return form_escaped;
        }
        if (key == kit_key::f10) {
            if (leave(current)) {
                hide_cursor();
                return form_accepted;
            }
            continue;
        }
        if (key == kit_key::enter || key == kit_key::tab || key == kit_key::down) {
            (void)leave((current + 1) % count);
        } else if (key == kit_key::up) {
            (void)leave((current + count - 1) % count);
        } else if (key == kit_key::left) {
            if (at > 0) --at;
        } else if (key == kit_key::right) {
            if (at < f.value.size()) ++at;
        } else if (key == kit_key::home) {
            at = 0;
        } else if (key == kit_key::end) {
            at = f.value.size();
        } else if (key == kit_key::backspace) {
            if (at > 0) {
                f.value.erase(--at, 1);
                f.edited = true;
            }
        } else if (key == kit_key::del) {
            if (at < f.value.size()) {
                f.value.erase(at, 1);
                f.edited = true;
            }
        } else if (key >= 0x20 && key < 0x100 && key != 0x7F) {
            const bool fits = f.value.size() < f.width;
            const bool allowed = f.kind == FieldKind::text || std::isdigit(key) != 0;
            if (fits && allowed) {
                f.value.insert(at++, 1, static_cast<char>(key));
                f.edited = true;
            }
        }
    }
}

} // namespace kiv
