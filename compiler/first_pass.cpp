// The first pass: every keyword becomes a KeywordRecord in the temporary
// file, every counted line adds to its entry's line count, text lines add to
// the character counts, and the diagnostics about source lines are given.
// Synonyms and embedded keywords learn their block's line count from the
// back-fill.
#include <new>

#include "compiler/compilation.hpp"
#include "compiler/keyword_line.hpp"
#include "compiler/line_class.hpp"
#include "compiler/line_pipe.hpp"
#include "compiler/special_lines.hpp"

namespace kiv {

namespace {

class FirstPass {
public:
    explicit FirstPass(Compilation& c) : c_(c), d_(c.diagnostics) {}

    bool run();

private:
    std::uint16_t line_state_ = 0;   // reader_state of the line at hand
    std::int64_t line_position_ = 0; // source position after it
    bool append_current();
    bool count_keyword();
    void start_record(std::string_view line, LineClass cls);
    void count_line(std::uint32_t lines = 1) {
        const std::uint32_t count = current_.line_count() + lines;
        if (current_.line_count() < line_count_mask)
            current_.set_line_count(static_cast<std::uint16_t>(count < line_count_mask ? count : line_count_mask));
    }

    Compilation& c_;
    Diagnostics& d_;
    KeywordRecord current_;
    bool have_record_ = false;
    std::size_t unfilled_ = 0; // records written with 0 lines since the last with lines
    bool text_warned_ = false;
    KeywordProgress progress_;
};

bool FirstPass::append_current() {
    if (!c_.temp.append(current_)) {
        d_.report(true, Level::fatal_error, "Write failure on temporary file");
        return false;
    }
    const std::uint16_t lines = current_.line_count();
    if (lines == 0) {
        ++unfilled_;
        return true;
    }
    // Back-fill: the synonyms before this record, and the main and embedded
    // keywords of its block, were written with 0 lines (the records since
    // the last one written with lines).
    if (unfilled_ == 0) return true;
    unfilled_ = 0;
    KeywordRecord earlier;
    for (std::size_t k = c_.temp.count() - 1; k-- > 0;) {
        // A record that cannot be read back would leave its entry with 0
        // lines, so it ends the run like a failed write.
        if (!c_.temp.read(k, earlier)) {
            d_.report(true, Level::fatal_error, "Write failure on temporary file");
            return false;
        }
        if (earlier.line_count() != 0) break;
        earlier.set_line_count(lines);
        if (!c_.temp.rewrite(k, earlier)) {
            d_.report(true, Level::fatal_error, "Write failure on temporary file");
            return false;
        }
    }
    return true;
}

bool FirstPass::count_keyword() {
    ++c_.keyword_count;
    if (c_.keyword_count > c_.max_keywords) {
        d_.report(true, Level::fatal_error, "Too many keywords");
        return false;
    }
    return true;
}

void FirstPass::start_record(std::string_view line, LineClass cls) {
    const std::string keyword =
        process_keyword(line.substr(1), static_cast<std::size_t>(c_.settings.max_keyword_length), d_);
    progress_.show(d_.output(), keyword);
    d_.current_keyword = keyword;
    const auto slot = static_cast<std::size_t>(c_.keyword_count - 1);
    if (is_keyword_class(cls)) {
        current_.state_or_pointer =
            static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int16_t>(line_state_)));
        current_.line_word = cls == LineClass::keyword_graphics ? graphics_flag : 0;
        current_.start_line = 0;
        c_.keyword_slots[slot] = static_cast<std::uint32_t>(line_position_);
    } else {
        const std::uint16_t lines = current_.line_count();
        current_.line_word =
            static_cast<std::uint16_t>(lines | (cls == LineClass::embedded_graphics ? graphics_flag : 0));
        current_.start_line = lines;
        c_.keyword_slots[slot] = embedded_slot;
    }
    current_.set_keyword(keyword);
    c_.running_size += keyword.size() + 14;
    have_record_ = true;
}

bool FirstPass::run() {
    const bool compat = c_.settings.compatibility;
    LinePipe lines(c_.source, c_.reader_state, c_.read_source_line, compat, c_.open_toggles, c_.helper_threads,
                   c_.segment_bytes);
    LinePipe::Line line;
    while (lines.next(line)) {
        const std::string_view text = line.text;
        line_state_ = line.state;
        line_position_ = line.position;
        const LineClass cls = line.cls;
        const bool document_text = line.state == 0;

        if (is_keyword_class(cls)) {
            if (have_record_ && !append_current()) return false;
            if (!count_keyword()) return false;
            start_record(text, cls);
            continue;
        }
        if (!have_record_) {
            if (!text_warned_ && cls != LineClass::comment && document_text) {
                d_.report(false, Level::warning, "Text precedes first keyword");
                text_warned_ = true;
            }
            continue;
        }
        if (is_embedded_class(cls)) {
            if (current_.line_count() >= max_block_lines) {
                d_.report(true, Level::warning, "Embedded keyword in text beyond 1200 line limit: ", text);
                continue;
            }
            // The record so far goes out with 0 lines; the back-fill gives it
            // the count of the whole block.
            const KeywordRecord before = current_;
            current_.set_line_count(0);
            if (!append_current()) return false;
            current_ = before;
            if (!count_keyword()) return false;
            start_record(text, cls);
            continue;
        }
        if (cls == LineClass::comment) continue;
        if (!document_text && cls != LineClass::graphics && cls != LineClass::notes) continue;

        // Given once, at the line after the 1200th (a run may hold it).
        const std::uint32_t before = current_.line_count();
        if (before <= max_block_lines && before + line.lines > max_block_lines)
            d_.report(true, Level::warning, "More than 1200 lines of help - text truncated");
        switch (cls) {
        case LineClass::graphics:
            if (parse_graphics_line(text, &d_)) count_line();
            break;
        case LineClass::notes:
            (void)process_notes_line(text, &d_);
            count_line();
            break;
        default:
            // The pipe processed and counted the line already (it keeps
            // the open toggles in source order).
            if (line.nesting_error)
                d_.report(true, Level::warning, "Improperly nested attribute toggle in following line:\n", text);
            if (line.truncated)
                d_.report(true, Level::warning, "Following line truncated to 255 processed characters\n", text);
            count_line(line.lines);
            break;
        }
    }
    const CharCounts counts = lines.counts();
    for (std::size_t i = 0; i < counts.size(); ++i) c_.counts[i] += counts[i];
    if (!have_record_) {
        d_.report(false, Level::fatal_error, "No keywords found");
        return false;
    }
    if (!append_current()) return false;
    if (!c_.temp.finish_appending()) {
        d_.report(true, Level::fatal_error, "Write failure on temporary file");
        return false;
    }
    return true;
}

} // namespace

void allocate_keyword_slots(Compilation& c) {
    for (std::size_t entries = 100002; entries >= 2; entries -= 5000) {
        try {
            c.keyword_slots.assign(entries, 0);
            break;
        } catch (const std::bad_alloc&) {
            if (entries < 5002) break;
        }
    }
    c.max_keywords = c.keyword_slots.size() >= 2 ? static_cast<std::int32_t>(c.keyword_slots.size() - 2) : 0;
}

bool run_first_pass(Compilation& c) {
    c.diagnostics.first_pass = true;
    c.reader_state.start_pass();
    c.open_toggles.clear();
    c.source.seek_source(c.source_start);
    return FirstPass(c).run();
}

} // namespace kiv
