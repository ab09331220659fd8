// Menus of the installer's screen kit: Up and Down move the highlight
// (wrapping), ENTER takes the highlighted item, an item's letter takes it at
// once, ESC leaves. The description of the highlighted item stands on the
// description line.
#include "installer/screen_kit.hpp"

#include <cctype>

namespace kiv {

int ScreenKit::run_menu(const Window& window, std::span<const MenuItem> items, int initial, int& last) {
    const int count = static_cast<int>(items.size());
    if (!window.open || count == 0) return menu_failure;
    int current = initial >= 0 && initial < count ? initial : 0;
    const auto show = [&](int i, bool lit) {
        const MenuItem& item = items[static_cast<std::size_t>(i)];
        put(window, item.row, item.column, item.label, lit ? highlight : window.attribute);
    };
    for (int i = 0; i < count; ++i) show(i, i == current);
    hide_cursor();
    for (;;) {
        describe(items[static_cast<std::size_t>(current)].description);
        last = current;
        const int key = read_key();
        int next = current;
        if (key == kit_key::escape) return menu_escape;
        if (key == kit_key::enter) return current;
        if (key == kit_key::up) next = (current + count - 1) % count;
        if (key == kit_key::down) next = (current + 1) % count;
        if (key > 0 && key < 0x80) {
            const int typed = std::toupper(key);
            for (int i = 0; i < count; ++i) {
                if (std::toupper(static_cast<unsigned char>(items[static_cast<std::size_t>(i)].letter)) == typed) {
                    show(current, false);
                    show(i, true);
                    last = i;
                    describe(items[static_cast<std::size_t>(i)].description);
                    return i;
                }
            }
        }
        if (next != current) {
            show(current, false);
            show(next, true);
            current = next;
        }
    }
}

} // namespace kiv
