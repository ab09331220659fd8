// Writes a synthetic help source for the compiler benchmark: a given number
// of keywords in entries of 8 to 30 lines of pseudo-random words, with
// synonyms, embedded keywords, attribute toggles, notes and graphics lines
// here and there. The same seed always gives the same source.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// A small fast generator (xorshift64*), good enough for text.
struct Random {
    // Must not be zero: the shifts and exclusive ors in next() turn zero into zero, so every
    // number after it would be zero too.
    std::uint64_t state;
    std::uint64_t next() {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        return state * 2685821657736338717ULL;
    }
    // Reduces the next number to 0..n-1 by remainder, so n must not be zero. The slight bias does
    // not matter with the small n used here.
    std::uint32_t below(std::uint32_t n) { return static_cast<std::uint32_t>(next() % n); }
};

// Each word starts with a lower-case letter, which keyword_name relies on when it makes a capital
// by arithmetic.
const char* const words[] = {
    "the",      "help",   "file",     "keyword",   "entry",   "line",      "text",   "program",   "screen",  "window",
    "press",    "key",    "menu",     "select",    "option",  "display",   "memory", "resident",  "command", "return",
    "value",    "string", "function", "parameter", "example", "see",       "also",   "and",       "or",      "not",
    "is",       "a",      "an",       "to",        "of",      "in",        "for",    "with",      "when",    "then",
    "this",     "that",   "each",     "number",    "buffer",  "pointer",   "record", "index",     "search",  "sort",
    "compile",  "source", "output",   "input",     "format",  "attribute", "bold",   "underline", "italic",  "picture",
    "graphics", "mode",   "cursor",   "column",    "row",     "page",      "block",  "paste",     "mark",    "notes",
    "title",    "merge",  "list",
};
constexpr std::uint32_t word_count = sizeof words / sizeof words[0];

// The serial at the end keeps names distinct even when both words repeat, and even if case is
// ignored: serial 7 may give help_menu_7 or, one time in four, Help_menu_7.
std::string keyword_name(Random& r, std::uint64_t serial) {
    std::string k = words[r.below(word_count)];
    k += '_';
    k += words[r.below(word_count)];
    k += '_';
    k += std::to_string(serial);
    if (r.below(4) == 0) k[0] = static_cast<char>(k[0] - 'a' + 'A');
    return k;
}

void text_line(Random& r, std::string& out) {
    // From 32 to 79 bytes, counting the leading space and the backslash codes. The length is
    // tested only before each round, so the last word can run past it.
    const std::uint32_t target = 32 + r.below(48);
    std::size_t start = out.size();
    out += ' ';
    bool open = false;
    while (out.size() - start < target) {
        const std::uint32_t roll = r.below(40);
        if (roll == 0) {
            out += open ? "\\2" : "\\2";
            open = !open;
        } else if (roll == 1) {
            // No space follows the closing code, so the ordinary word added below adjoins the
            // marked one.
            out += "\\1";
            out += words[r.below(word_count)];
            out += "\\1";
        } else if (roll == 2) {
            out += "\\3";
            out += words[r.below(word_count)];
            out += "\\3";
        }
        out += words[r.below(word_count)];
        out += r.below(12) == 0 ? ", " : " ";
    }
    // An odd number of toggles leaves the attribute on; one more evens the count, so that no line
    // ends with it open.
    if (open) out += "\\2";
    out += "\r\n";
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s keywords output.src [seed]\n", argv[0]);
        return 2;
    }
    const std::uint64_t keywords = std::strtoull(argv[1], nullptr, 10);
    std::FILE* out = std::fopen(argv[2], "wb");
    if (out == nullptr) {
        std::perror(argv[2]);
        return 1;
    }
    // Setting the lowest bit keeps the state from being zero, also for a seed that is not a
    // number. It makes seeds 2 and 3 give the same source.
    Random r{argc > 3 ? std::strtoull(argv[3], nullptr, 10) | 1 : 0x9E3779B97F4A7C15ULL};
    std::string buffer;
    std::uint64_t made = 0;
    while (made < keywords) {
        buffer += '*';
        // The count of names made so far doubles as the serial. The other two places that make a
        // name test it against the limit first, so the file gets exactly the number asked for.
        buffer += keyword_name(r, made++);
        buffer += "\r\n";
        // About one entry in eight has a synonym.
        if (made < keywords && r.below(8) == 0) {
            buffer += '*';
            buffer += keyword_name(r, made++);
            buffer += "\r\n";
        }
        const std::uint32_t lines = 8 + r.below(23);
        for (std::uint32_t i = 0; i < lines; ++i) {
            // The special lines come on top of the 8 to 30 text lines, since text_line runs
            // whatever the roll. Once the keywords are used up, a roll of 0 adds nothing extra.
            const std::uint32_t roll = r.below(200);
            if (roll == 0 && made < keywords) {
                buffer += '%';
                buffer += keyword_name(r, made++);
                buffer += "\r\n";
            } else if (roll == 1) {
                buffer += "]Your notes here\r\n";
            } else if (roll == 2) {
                buffer += "?13 (10,20) PIC" + std::to_string(r.below(100)) + ".PCX \"A picture\"\r\n";
            } else if (roll == 3) {
                buffer += "! a comment line\r\n";
            }
            text_line(r, buffer);
        }
        // Writing out whole entries once more than 1 MiB has gathered bounds the memory used,
        // however many keywords are asked for.
        if (buffer.size() > (1u << 20)) {
            std::fwrite(buffer.data(), 1, buffer.size(), out);
            buffer.clear();
        }
    }
    std::fwrite(buffer.data(), 1, buffer.size(), out);
    return std::fclose(out) == 0 ? 0 : 1;
}
