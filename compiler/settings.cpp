// The option rules of the command line. Only the letter after the '/' and,
// for /S and /P, the character after it matter; /W reads a number the way
// the C library's atoi does, but never overflows.
#include "compiler/settings.hpp"

#include <cctype>
#include <cstdint>

namespace kiv {

namespace {

// Leading blanks, an optional sign, digits up to the first non-digit. A
// value too large for the range saturates (it is refused anyway).
long read_decimal(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    long value = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        if (value < 1000000) value = value * 10 + (text[i] - '0');
        ++i;
    }
    return negative ? -value : value;
}

} // namespace

ParsedOptions apply_options(std::span<const std::string_view> options, Settings& settings) {
    ParsedOptions result;
    for (std::string_view arg : options) {
        const char letter = arg.size() >= 2 && arg[0] == '/'
                                ? static_cast<char>(std::toupper(static_cast<unsigned char>(arg[1])))
                                : '\0';
        const bool five = arg.size() >= 3 && arg[2] == '5';
        switch (letter) {
        case 'A': settings.format = SourceFormat::ascii; break;
        case 'S': settings.format = five ? SourceFormat::wordstar5 : SourceFormat::wordstar4; break;
        case 'P': settings.format = five ? SourceFormat::wordperfect5 : SourceFormat::wordperfect4; break;
        case 'H': settings.compatibility = true; break;
        case 'W': {
            const long length = read_decimal(arg.substr(2));
            if (length < Settings::default_keyword_length || length > Settings::longest_keyword_length) {
                result.status = OptionStatus::bad_keyword_length;
                return result;
            }
            settings.max_keyword_length = static_cast<int>(length);
            break;
        }
        default:
            result.status = OptionStatus::unrecognized;
            result.bad_argument = std::string(arg);
            return result;
        }
    }
    if (settings.compatibility && settings.max_keyword_length != Settings::default_keyword_length)
        result.status = OptionStatus::compatibility_length;
    return result;
}

std::string_view expecting_message(SourceFormat format) {
    switch (format) {
    case SourceFormat::ascii: return "\nExpecting plain ASCII format input\n";
    case SourceFormat::wordstar4: return "\nExpecting WORDSTARtm V4.0 format input\n";
    case SourceFormat::wordstar5: return "\nExpecting WORDSTARtm V5.0 format input\n";
    case SourceFormat::wordperfect4: return "\nExpecting WORDPERFECTtm V4.2 format input\n";
    case SourceFormat::wordperfect5: return "\nExpecting WORDPERFECTtm V5.0 format input\n";
    }
    return {};
}

} // namespace kiv
