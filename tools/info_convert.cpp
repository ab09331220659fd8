// Two passes over a node's text: line by line for headings, rules and menu
// lines, then over the whole text for cross-references, which may run over
// a line end. Attributes are put in as SGR sequences and the lines then go
// through the manual pages' conversion (code page 437, toggles, wrapping),
// which keeps one output line or more for each line of the node, so that
// an index entry's "(line N)" still finds its line.
#include "tools/info_convert.hpp"

#include <algorithm>

#include "tools/cp437_text.hpp"
#include "tools/info_reader.hpp"
#include "tools/man_source.hpp"
#include "tools/man_text.hpp"

namespace kiv {

namespace {

constexpr std::string_view bold_on = "\x1b[1m", bold_off = "\x1b[22m";
constexpr std::string_view underline_on = "\x1b[4m", underline_off = "\x1b[24m";
constexpr std::string_view bullet = "\xE2\x88\x99"; // U+2219, a bullet of code page 437
constexpr std::size_t longest_reference = 400;

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n';
}

// The value of attribute `name` in a cookie, with its escapes undone.
std::string cookie_attribute(std::string_view cookie, std::string_view name) {
    const std::string key = " " + std::string(name) + "=\"";
    const std::size_t at = cookie.find(key);
    if (at == std::string_view::npos) return {};
    std::string value;
    for (std::size_t i = at + key.size(); i < cookie.size() && cookie[i] != '"'; ++i) {
        if (cookie[i] == '\\' && i + 1 < cookie.size()) ++i;
        value += cookie[i];
    }
    return value;
}

std::string strip_cookies(std::string_view body) {
    // "\0\b[index\0\b]" marks an index for readers; an image stands as
    // its text, else its alt text, as info shows it.
    std::string out;
    out.reserve(body.size());
    std::size_t i = 0;
    while (i < body.size()) {
        if (body[i] == '\0' && i + 2 < body.size() && body[i + 1] == '\b' && body[i + 2] == '[') {
            const std::size_t end = body.find(std::string_view("\0\b]", 3), i + 3);
            if (end != std::string_view::npos) {
                const std::string_view cookie = body.substr(i + 3, end - i - 3);
                if (cookie.starts_with("image")) {
                    std::string shown = cookie_attribute(cookie, "text");
                    out += shown.empty() ? cookie_attribute(cookie, "alt") : shown;
                }
                i = end + 3;
                continue;
            }
        }
        out += body[i++];
    }
    return out;
}

std::size_t code_points(std::string_view s) {
    std::size_t n = 0;
    for (char c : s) {
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    }
    return n;
}

// A rule under a heading: one character of "*=-." repeated.
char rule_character(std::string_view line) {
    if (line.size() < 2 || std::string_view("*=-.").find(line.front()) == std::string_view::npos) return 0;
    for (char c : line) {
        if (c != line.front()) return 0;
    }
    return line.front();
}

std::string trimmed(std::string_view s) {
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && (is_blank(s.back()) || s.back() == '\r')) s.remove_suffix(1);
    return std::string(s);
}

// Underlined text; at a line end the underline stops and starts again at
// the next line's first character, so that no indentation is underlined.
void append_underlined(std::string& out, std::string_view text) {
    out += underline_on;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\n') {
            out += text[i];
            continue;
        }
        out += underline_off;
        out += '\n';
        while (i + 1 < text.size() && (text[i + 1] == ' ' || text[i + 1] == '\t')) out += text[++i];
        out += underline_on;
    }
    out += underline_off;
}

// A target "(manual)node" or "node": its parts.
struct Target {
    std::string manual;
    std::string_view node; // as the text has it
};

Target split_target(std::string_view text) {
    Target t;
    std::size_t i = 0;
    while (i < text.size() && is_blank(text[i])) ++i;
    if (i < text.size() && text[i] == '(') {
        const std::size_t close = text.find(')', i);
        if (close != std::string_view::npos) {
            t.manual = trimmed(text.substr(i + 1, close - i - 1));
            t.node = text.substr(close + 1);
            return t;
        }
    }
    t.node = text.substr(i);
    return t;
}

// Writes a target, underlined and with its keyword's prefix when the help
// file has it (the prefix takes the place of a "(manual)" before it), else
// as the text has it.
void append_target(std::string& out, std::string_view text, const ReferenceResolver& resolve) {
    const Target t = split_target(text);
    std::string node = normalized_name(t.node);
    if (node.empty()) node = "Top";
    const std::optional<ReferenceTarget> found = resolve(t.manual, node);
    if (!found) {
        out += text;
        return;
    }
    std::size_t lead = 0;
    while (lead < text.size() && is_blank(text[lead])) ++lead;
    out += text.substr(0, lead);
    std::string_view name = t.node;
    while (!name.empty() && is_blank(name.front())) {
        out += name.front();
        name.remove_prefix(1);
    }
    std::string shown = found->prefix;
    shown += name.empty() ? std::string_view("Top") : name;
    append_underlined(out, shown);
}

// A line end followed by a line of blanks: no reference runs over it.
bool paragraph_ends(std::string_view text, std::size_t newline) {
    std::size_t i = newline + 1;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    return i == text.size() || text[i] == '\n';
}

// End of a target that starts at `from`: a '.' or ',' before a blank or
// the end, a tab, or (in a menu line) the line's end.
std::size_t target_end(std::string_view text, std::size_t from, bool stop_at_line_end) {
    std::size_t i = from;
    if (i < text.size() && text[i] == '(') {
        const std::size_t close = text.find_first_of(")\n ", i);
        if (close != std::string_view::npos && text[close] == ')') i = close + 1;
    }
    for (; i < text.size() && i - from < longest_reference; ++i) {
        const char c = text[i];
        if (c == '\n' && !stop_at_line_end && paragraph_ends(text, i)) return std::string_view::npos;
        if (c == '\t' || (c == '\n' && stop_at_line_end)) return i;
        if ((c == '.' || c == ',') && (i + 1 == text.size() || is_blank(text[i + 1]) || text[i + 1] == ')')) return i;
    }
    return i == text.size() ? i : std::string_view::npos;
}

// The label of a menu line or reference starting at `from`, to its colon.
// A label has one character at least ("* :: ..." is the index entry of
// ":"); in an index, whose entries always name their node, "::" belongs
// to the term ("Text::Unidecode").
std::size_t label_end(std::string_view text, std::size_t from, bool index = false) {
    if (from < text.size() && text[from] == '\x7f') {
        const std::size_t close = text.find('\x7f', from + 1);
        return close == std::string_view::npos ? close : text.find(':', close);
    }
    // A colon inside a label ("keyedit:adduid") is followed by no blank.
    for (std::size_t i = from + 1; i < text.size() && i - from < longest_reference; ++i) {
        if (text[i] == ':' && (i + 1 == text.size() || is_blank(text[i + 1]) || (text[i + 1] == ':' && !index)))
            return i;
        if (text[i] == '\n' && paragraph_ends(text, i)) return std::string_view::npos;
        if (text[i] == '*' && text.substr(i, 5) == "*note") return std::string_view::npos;
        if (text[i] == '*' && text.substr(i, 5) == "*Note") return std::string_view::npos;
    }
    return std::string_view::npos;
}

std::string without_quotes(std::string_view label) {
    std::string s(label);
    std::erase(s, '\x7f');
    return s;
}

// "* Label:: text" or "* Label: target. text".
std::string convert_menu_line(std::string_view line, const ReferenceResolver& resolve, bool index) {
    std::string out(bullet);
    out += ' ';
    const std::size_t from = 2;
    const std::size_t colon = label_end(line, from, index);
    if (colon == std::string_view::npos) {
        out += line.substr(from);
        return out;
    }
    const std::string label = without_quotes(line.substr(from, colon - from));
    if (colon + 1 < line.size() && line[colon + 1] == ':') {
        append_target(out, label, resolve);
        out += "  ";
        out += line.substr(colon + 2);
        return out;
    }
    out += label;
    out += ':';
    std::size_t start = colon + 1;
    while (start < line.size() && (line[start] == ' ' || line[start] == '\t')) out += line[start++];
    std::size_t end = target_end(line, start, true);
    if (end == std::string_view::npos) end = line.size();
    append_target(out, line.substr(start, end - start), resolve);
    out += line.substr(end);
    return out;
}

// "*Note Label::" and "*note Label: target." anywhere in the text.
std::string convert_references(std::string_view text, const ReferenceResolver& resolve) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t at = text.find('*', i);
        if (at == std::string_view::npos) {
            out += text.substr(i);
            break;
        }
        out += text.substr(i, at - i);
        const std::string_view word = text.substr(at, 5);
        if ((word != "*Note" && word != "*note") || at + 5 >= text.size() || !is_blank(text[at + 5])) {
            out += '*';
            i = at + 1;
            continue;
        }
        out += word == "*Note" ? "See" : "see";
        std::size_t j = at + 5;
        while (j < text.size() && is_blank(text[j])) out += text[j++];
        const std::size_t colon = label_end(text, j);
        if (colon == std::string_view::npos) {
            i = j;
            continue;
        }
        if (colon + 1 < text.size() && text[colon + 1] == ':') {
            append_target(out, without_quotes(text.substr(j, colon - j)), resolve);
            i = colon + 2;
            continue;
        }
        out += text.substr(j, colon + 1 - j);
        std::size_t start = colon + 1;
        while (start < text.size() && is_blank(text[start])) out += text[start++];
        const std::size_t end = target_end(text, start, false);
        if (end == std::string_view::npos) {
            i = start;
            continue;
        }
        append_target(out, text.substr(start, end - start), resolve);
        i = end;
    }
    return out;
}

std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

} // namespace

std::string normalized_name(std::string_view name) {
    std::string out;
    bool blank = false;
    for (char c : name) {
        if (is_blank(c) || c == '\r') {
            blank = !out.empty();
            continue;
        }
        if (blank) out += ' ';
        blank = false;
        out += c;
    }
    return out;
}

std::string cp437_of(std::string_view utf8) {
    std::string out;
    const std::string text(utf8);
    for (std::size_t i = 0; i < text.size();) append_cp437(out, next_code_point(text, i));
    return out;
}

std::vector<IndexEntry> index_entries(std::string_view body) {
    std::vector<IndexEntry> entries;
    const std::string text = strip_cookies(body);
    const std::vector<std::string_view> lines = split_lines(text);
    bool in_menu = false;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        const std::string_view line = lines[k];
        if (line.starts_with("* Menu:")) {
            in_menu = true;
            continue;
        }
        if (!in_menu || !line.starts_with("* ")) continue;
        const std::size_t colon = label_end(line, 2, true);
        if (colon == std::string_view::npos) continue;
        std::size_t start = colon + 1;
        while (start < line.size() && (line[start] == ' ' || line[start] == '\t')) ++start;
        std::size_t end = target_end(line, start, true);
        if (end == std::string_view::npos) end = line.size();
        IndexEntry e;
        e.term = normalized_name(without_quotes(line.substr(2, colon - 2)));
        // "colour <1>": makeinfo's mark of a term's second entry in one index.
        if (const std::size_t mark = e.term.rfind(" <");
            mark != std::string::npos && e.term.back() == '>' &&
            std::all_of(e.term.begin() + static_cast<std::ptrdiff_t>(mark) + 2, e.term.end() - 1,
                        [](char c) { return c >= '0' && c <= '9'; }))
            e.term.resize(mark);
        const Target t = split_target(line.substr(start, end - start));
        e.manual = t.manual;
        e.node = normalized_name(t.node);
        if (e.node.empty()) e.node = "Top";
        // "(line N)" on this line or, where the node name is long, the next.
        std::string_view rest = line.substr(end);
        std::size_t at = rest.find("(line ");
        if (at == std::string_view::npos && k + 1 < lines.size() && !lines[k + 1].starts_with("* ")) {
            rest = lines[k + 1];
            at = rest.find("(line ");
        }
        if (at != std::string_view::npos) {
            std::size_t d = at + 6;
            while (d < rest.size() && rest[d] == ' ') ++d;
            std::uint32_t n = 0;
            while (d < rest.size() && rest[d] >= '0' && rest[d] <= '9' && n < 1000000)
                n = n * 10 + static_cast<std::uint32_t>(rest[d++] - '0');
            if (n > 0) e.line = n;
        }
        if (!e.term.empty()) entries.push_back(std::move(e));
    }
    return entries;
}

ConvertedNode convert_node(std::string_view body, const ReferenceResolver& resolve,
                           std::vector<EmbeddedKeyword> embedded) {
    const std::string text = strip_cookies(body);
    const bool index = body.find(index_cookie) != std::string_view::npos;
    std::vector<std::string> lines;
    for (std::string_view l : split_lines(text)) lines.emplace_back(l);

    bool in_menu = false;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        std::string& line = lines[k];
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.starts_with("* Menu:")) {
            in_menu = true;
            line = std::string(bold_on) + "Menu:" + std::string(bold_off) + line.substr(7);
        } else if (in_menu && line.starts_with("* ")) {
            line = convert_menu_line(line, resolve, index);
        } else if (const char rule = rule_character(line); rule != 0 && k > 0) {
            std::string& heading = lines[k - 1];
            const std::string plain = trimmed(heading);
            if (!plain.empty() && !heading.starts_with(bold_on) && code_points(heading) == line.size()) {
                heading = std::string(bold_on) + heading + std::string(bold_off);
                // A chapter's rule double, a section's and below single.
                const std::string_view drawn = rule == '*' ? "\xE2\x95\x90" : "\xE2\x94\x80";
                std::string ruled;
                for (std::size_t n = 0; n < line.size(); ++n) ruled += drawn;
                line = std::move(ruled);
            }
        }
    }
    std::string joined;
    for (const std::string& l : lines) {
        joined += l;
        joined += '\n';
    }
    const std::string referenced = convert_references(joined, resolve);

    // Node line k + 2 (after the header) starts at output line first_out[k].
    std::vector<std::string> out;
    std::vector<std::size_t> first_out;
    for (std::string_view l : split_lines(referenced)) {
        first_out.push_back(out.size());
        std::vector<std::string> converted = convert_rendered(std::string(l));
        if (converted.empty()) out.emplace_back();
        for (std::string& c : converted) out.push_back(std::move(c));
    }
    std::size_t first = 0;
    while (first < out.size() && out[first].empty()) ++first;
    std::size_t last = out.size();
    while (last > first && out[last - 1].empty()) --last;

    std::stable_sort(embedded.begin(), embedded.end(),
                     [](const EmbeddedKeyword& a, const EmbeddedKeyword& b) { return a.line < b.line; });
    ConvertedNode node;
    if (first == last) out.insert(out.begin() + static_cast<std::ptrdiff_t>(last++), std::string());
    std::size_t next = 0;
    for (std::size_t o = first; o < last; ++o) {
        // The keywords of this line, and at the last line those of lines
        // past the end.
        for (; next < embedded.size(); ++next) {
            const std::uint32_t line = embedded[next].line;
            std::size_t at = line < 2 ? first : line - 2 < first_out.size() ? first_out[line - 2] : last;
            at = std::max(at, first);
            if (at > o && o + 1 < last) break;
            append_keyword_line(node.text, embedded[next].keyword, '%');
        }
        append_text_line(node.text, out[o]);
        ++node.line_count;
    }
    return node;
}

} // namespace kiv
