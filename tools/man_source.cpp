// The escapes of plain ASCII sources: \2 bold, \1 underline, \3 italic,
// \\ a backslash. Lines end in CR LF.
#include "tools/man_source.hpp"

#include <array>
#include <cstdio>

#include "tools/man_text.hpp"

namespace kiv {

namespace {

// Bytes that stand for themselves in the source, by value.
constexpr std::array<bool, 256> plain_bytes = [] {
    std::array<bool, 256> plain{};
    for (int b = 0x20; b < 0x100; ++b) plain[static_cast<std::size_t>(b)] = b != 0x7F && b != '\\';
    return plain;
}();

bool plain_byte(char c) {
    return plain_bytes[static_cast<unsigned char>(c)];
}

void append_escaped(std::string& source, std::string_view text) {
    std::size_t k = 0;
    while (k < text.size()) {
        // Runs of bytes that stand for themselves go in at once.
        std::size_t run = k;
        while (run < text.size() && plain_byte(text[run])) ++run;
        source.append(text.data() + k, run - k);
        if (run == text.size()) break;
        const char c = text[run];
        const auto b = static_cast<unsigned char>(c);
        if (c == '\\') source += "\\\\";
        else if (c == toggle_bold) source += "\\2";
        else if (c == toggle_underline) source += "\\1";
        else if (c == toggle_italic) source += "\\3";
        else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", b);
            source += hex;
        }
        k = run + 1;
    }
}

} // namespace

void append_keyword_line(std::string& source, std::string_view keyword, char marker) {
    source += marker;
    append_escaped(source, keyword);
    source += "\r\n";
}

void append_text_line(std::string& source, std::string_view line) {
    // A first character that is a directive of the source would turn the
    // line into a keyword, comment or notes line.
    if (!line.empty() && std::string_view("*&%:?]!").find(line.front()) != std::string_view::npos) source += ' ';
    append_escaped(source, line);
    source += "\r\n";
}

std::string continuation_keyword(std::string_view name, std::size_t part) {
    return std::string(name) + " (" + std::to_string(part) + ")";
}

void append_page_source(std::string& source, const SourcePage& page) {
    for (const std::string& k : page.keywords) append_keyword_line(source, k);
    if (page.line_count <= entry_line_limit) {
        source += page.text;
        return;
    }
    std::vector<std::string_view> lines;
    lines.reserve(page.line_count);
    for (std::size_t start = 0; start < page.text.size();) {
        std::size_t end = page.text.find('\n', start);
        end = end == std::string_view::npos ? page.text.size() : end + 1;
        lines.push_back(page.text.substr(start, end - start));
        start = end;
    }
    // Embedded keyword lines are no lines of the entry: they go with the
    // line after them, into whichever entry that line goes.
    const auto counted = [](std::string_view line) { return line.empty() || line.front() != '%'; };
    std::size_t remaining = page.line_count;
    // Every entry but the first opens with a line naming the one before;
    // every entry but the last ends with one naming the next.
    std::size_t next = 0;
    for (std::size_t part = 1; next < lines.size(); ++part) {
        std::size_t room = entry_line_limit;
        if (part > 1) {
            const std::string previous =
                part == 2 ? page.continuation_name : continuation_keyword(page.continuation_name, part - 1);
            append_keyword_line(source, continuation_keyword(page.continuation_name, part));
            append_text_line(source, "(continued from " + previous + ")");
            --room;
        }
        const bool last = remaining <= room;
        if (!last) --room;
        for (std::size_t k = 0; k < room && next < lines.size(); ++next) {
            source += lines[next];
            if (counted(lines[next])) {
                ++k;
                --remaining;
            }
        }
        if (last) {
            while (next < lines.size()) source += lines[next++];
        } else {
            append_text_line(source, "(continued in " + continuation_keyword(page.continuation_name, part + 1) + ")");
        }
    }
}

} // namespace kiv
