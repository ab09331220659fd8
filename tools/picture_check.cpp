// The check reads each entry's lines with the help-file reader, finds each
// picture as DOS would (case ignored) and decodes it whole with the picture
// library, which applies the viewer's own tests of the header and the mode.
#include "tools/picture_check.hpp"

#include "format/help_reader.hpp"
#include "pc/names.hpp"
#include "picture/byte_source.hpp"
#include "picture/capture_file.hpp"
#include "picture/picture_header.hpp"
#include "picture/picture_image.hpp"
#include "picture/picture_modes.hpp"
#include "tools/help_name.hpp"

#include <array>
#include <set>

namespace kiv {

namespace {

// Why the viewer would not show the file in `mode`, or empty when it would.
std::string refusal(const std::filesystem::path& path, int mode) {
    // The cheap tests on the first bytes come before the full decode, so a file of the wrong
    // format gets a message naming that cause.
    FileSource source(path);
    if (!source.is_open()) return "cannot be opened";
    std::array<std::uint8_t, 4> head{};
    const std::size_t got = source.read_at(0, head);
    // The span covers only the bytes really read, so a file shorter than four bytes is not judged
    // by the zeros left in head.
    const std::span<const std::uint8_t> bytes(head.data(), got);
    if (mode == 19 && got >= 3 && is_run_length_picture(bytes))
        return "mode 19 shows only a \"KIV0\" file and this is a PCX file (kivpic IMAGE 19 makes one)";
    // The reverse mismatch: a capture file asked for in one of the other modes.
    if (mode != 19 && got == 4 && is_capture_file(bytes)) return "a \"KIV0\" file is shown only in mode 19";
    const PictureDecode decoded = decode_picture(source, mode);
    if (decoded.error == PictureError::none) return {};
    std::string why = describe(decoded.error);
    // The header is read again only to word the message; head holds just its first four bytes. A
    // short file again gives a shorter span.
    std::array<std::uint8_t, picture_header_read_size> bytes_read{};
    const auto header =
        decode_picture_header(std::span<const std::uint8_t>(bytes_read.data(), source.read_at(0, bytes_read)));
    const auto m = picture_mode(mode);
    // The numbers are added only when both the file's header and the mode's layout are known,
    // since the text quotes one against the other.
    if (decoded.error == PictureError::unsuitable_mode && header && m) {
        auto bits = [](int n) { return std::to_string(n) + (n == 1 ? " bit" : " bits"); };
        why += " (" + std::to_string(header->planes) + " planes of " + bits(header->bits_per_pixel) + "; mode " +
               std::to_string(mode) + " needs " + std::to_string(m->planes) + " of " + bits(m->bits_per_pixel) + ")";
    }
    return why;
}

} // namespace

// Opens the help file, walks its keyword entries, and passes each picture of each graphics line to
// refusal(). A name that is too long, a file that does not open or a damaged entry ends the run
// with 1 and no totals; a picture problem is reported and the walk goes on.
int check_pictures(const std::string& name, std::ostream& out, std::ostream& err) {
    const auto completed = complete_help_name(name);
    if (!completed) {
        err << "Name too long: " << name << "\n";
        return 1;
    }
    const auto path = find_help_file(*completed);
    HelpReader reader;
    if (!path || reader.open(*path) != FormatError::none) {
        err << "kivpic: cannot open the help file " << *completed << "\n";
        return 1;
    }
    // A bare file name has an empty parent path; "." stands for the current directory, both for
    // the search and in the message.
    const std::filesystem::path dir = path->parent_path().empty() ? std::filesystem::path(".") : path->parent_path();
    int lines = 0, pictures = 0, problems = 0;
    KeywordEntry entry;
    TextBlock block;
    HelpLine line;
    std::string keyword;
    // Text pointers already met, so that pictures shared by several keywords are counted and
    // reported once.
    std::set<std::uint32_t> blocks_seen;
    for (std::int32_t i = 0; i < reader.keyword_count(); ++i) {
        if (reader.read_entry(i, entry) != FormatError::none ||
            reader.read_keyword(entry, keyword) != FormatError::none ||
            reader.open_block(entry, block) != FormatError::none) {
            err << "kivpic: " << *completed << " is damaged (entry " << i + 1 << ")\n";
            return 1;
        }
        // Synonyms share a block: check it under the first keyword met.
        if (!blocks_seen.insert(entry.text_pointer).second) continue;
        for (std::size_t k = 0; k < block.line_count(); ++k) {
            if (reader.read_line(block, k, line) != FormatError::none || line.kind != LineKind::graphics) continue;
            const auto graphics = GraphicsLine::decode(line.raw);
            if (!graphics) continue;
            ++lines;
            // Counted afresh for each graphics line, since a line may offer one picture for
            // several modes and needs just one that works.
            int usable = 0;
            for (const GraphicsPicture& p : graphics->pictures) {
                ++pictures;
                const std::string file = p.name();
                const std::string where = "\"" + keyword + "\", line " + std::to_string(k + 1) + ": " + file +
                                          " (mode " + std::to_string(p.video_mode) + "): ";
                const auto found = find_existing(file, dir);
                std::string why;
                if (!found) why = "not found in " + dir.string();
                else why = refusal(*found, p.video_mode);
                // An empty reason means the picture was found and decoded.
                if (why.empty()) {
                    ++usable;
                    continue;
                }
                ++problems;
                out << where << why << "\n";
            }
            // The refused pictures are already in the problem count, so this summary line adds
            // nothing to it.
            if (usable == 0)
                out << "\"" << keyword << "\", line " << k + 1 << ": no picture of this graphics line can be shown\n";
        }
    }
    out << *completed << ": " << lines << " graphics lines, " << pictures << " pictures, " << problems
        << (problems == 1 ? " problem\n" : " problems\n");
    return problems == 0 ? 0 : 1;
}

} // namespace kiv
