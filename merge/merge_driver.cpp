// The merge driver: names and validation, the order of the steps, the
// messages, and the one clean-up that every failure ends in, deleting the
// output and the index files.
#include "merge/merge_driver.hpp"

#include "merge/merge_names.hpp"
#include "merge/merge_run.hpp"
#include "pc/names.hpp"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>

namespace kiv {

namespace {

// Takes one merge from the file names to the closing message. run() opens both inputs and the
// output, then has the blocks counted, the tables chosen and the merged file written; these steps
// share the inputs, text maps, output descriptor and flags held in the MergeRun object. A step
// that fails prints its message and returns false, which run() turns into status 1. Until finish()
// clears output_made_, clean_up(), which the destructor calls, deletes the output file.
constexpr const char* banner = "KIVMERGE 3.01 - Help File Merge Utility\n";
constexpr const char* second_banner = "Merges two help files into a third, in keyword order\n";
constexpr const char* ordinal[2] = {"first", "second"};

} // namespace

// progress() leaves its number on an unfinished line and sets counter_shown_; a message must end
// that line first, or it would run on behind the number.
void MergeRun::line(const std::string& text) {
    if (counter_shown_) std::fputc('\n', out_);
    std::fputs(text.c_str(), out_);
    std::fputc('\n', out_);
    counter_shown_ = false;
}

namespace {

// "\r%ld" of `number`, written backwards to end at `end`; its first byte.
char* counter_text(long number, char* end) {
    char* at = end;
    unsigned long n = number < 0 ? 0ul - static_cast<unsigned long>(number) : static_cast<unsigned long>(number);
    do {
        *--at = char('0' + n % 10);
        n /= 10;
    } while (n != 0);
    if (number < 0) *--at = '-';
    *--at = '\r';
    return at;
}

} // namespace

void MergeRun::progress(long number) {
    // What "\r%ld" prints, without a format string to read per keyword.
    char text[24];
    char* at = counter_text(number, text + sizeof text);
    std::fwrite(at, 1, std::size_t(text + sizeof text - at), out_);
    counter_shown_ = true;
}

void MergeRun::progress_through(long first, long last) {
    // The same bytes as progress for each, gathered: one write per few
    // hundred counters instead of one each.
    char buffer[4096];
    std::size_t used = 0;
    for (long number = first; number <= last; ++number) {
        char text[24];
        char* at = counter_text(number, text + sizeof text);
        const std::size_t size = std::size_t(text + sizeof text - at);
        if (used + size > sizeof buffer) {
            std::fwrite(buffer, 1, used, out_);
            used = 0;
        }
        std::memcpy(buffer + used, at, size);
        used += size;
    }
    if (used == 0) return;
    std::fwrite(buffer, 1, used, out_);
    counter_shown_ = true;
}

std::string MergeRun::damage(int n, FormatError error) const {
    return inputs_[std::size_t(n)].name + " is damaged: " + describe(error);
}

bool MergeRun::damaged(int n, FormatError error) {
    line(damage(n, error));
    return false;
}

bool MergeRun::system_error(int error) {
    std::fflush(out_);
    if (counter_shown_) {
        std::fputc('\n', out_);
        counter_shown_ = false;
    }
    // An error of 0 means that no cause was recorded; EIO stands in, so the report still names an
    // error.
    std::fprintf(err_, "%s\n", std::strerror(error != 0 ? error : EIO));
    return false;
}

bool MergeRun::too_large() {
    line("Output file " + output_name_ + " would pass 2 GB - no merge done");
    return false;
}

void MergeRun::clean_up() {
    second_cancel_.store(true);
    join_second_map();
    for (InputFeed& f : feeds_) f.stop();
    stop_maps();
    maps_[0].discard();
    maps_[1].discard();
    if (output_fd_ >= 0) {
        ::close(output_fd_);
        output_fd_ = -1;
    }
    if (output_made_) {
        std::error_code ec;
        std::filesystem::remove(output_path_, ec);
        output_made_ = false;
    }
}

std::string MergeRun::argument(std::span<const std::string> args, std::size_t i, const char* prompt) {
    // An empty argument counts as given; the prompt appears only for a missing position.
    if (i < args.size()) return args[i];
    return ask_name(prompt, in_, out_);
}

bool MergeRun::open_input(int n, const std::string& given) {
    MergeInput& input = inputs_[std::size_t(n)];
    const auto name = complete_name(given);
    if (!name) {
        line("File name too long: " + given);
        return false;
    }
    input.name = *name;
    const std::string cannot = std::string("Cannot open ") + ordinal[n] + " input file " + input.name;
    const auto path = find_existing(input.name);
    std::error_code ec;
    if (!path || !std::filesystem::is_regular_file(*path, ec)) {
        line(cannot);
        return false;
    }
    input.path = *path;
    std::ifstream probe(input.path, std::ios::binary);
    if (!probe) {
        line(cannot);
        return false;
    }
    char head[4] = {};
    probe.read(head, 4);
    const bool kiv = probe.gcount() == 4 && (head[0] == ' ' || head[0] == '!' || head[0] == '0') &&
                     std::memcmp(head + 1, "KIV", 3) == 0;
    if (!kiv) {
        line(input.name + " not a Kivdoc file");
        return false;
    }
    // Blocks are visited in keyword order, all over the text area, and read
    // whole (InputBlock); small windows serve the header, the entries and
    // the keyword records without reading much more than a block when one
    // goes through.
    input.reader.set_window_size(2048);
    if (const FormatError e = input.reader.open(input.path, general_variants); e != FormatError::none) {
        if (e == FormatError::open_failed) {
            line(cannot);
            return false;
        }
        return damaged(n, e);
    }
    input.count = input.reader.keyword_count();
    return true;
}

bool MergeRun::open_output(const std::string& given) {
    const auto name = complete_name(given);
    if (!name) {
        line("File name too long: " + given);
        return false;
    }
    output_name_ = *name;
    const std::string same = "Output file " + output_name_ + " is one of the input files";
    if (same_dos_name(output_name_, inputs_[0].name) || same_dos_name(output_name_, inputs_[1].name)) {
        line(same);
        return false;
    }
    const auto path = path_for_create(output_name_);
    if (!path) {
        line("Cannot open output file " + output_name_);
        return false;
    }
    std::error_code ec;
    for (const MergeInput& input : inputs_)
        if (std::filesystem::equivalent(*path, input.path, ec)) {
            line(same);
            return false;
        }
    output_path_ = *path;
    // An older file of the name is written over where it stands and cut to
    // the new size at the end (finish): emptied at once, the system would
    // drop its pages now and push every new one to disk at the close.
    output_fd_ = ::open(output_path_.c_str(), O_RDWR | O_CREAT, 0666);
    if (output_fd_ < 0) {
        line("Cannot open output file " + output_name_);
        return false;
    }
    output_made_ = true;
    return true;
}

bool MergeRun::read_max_length() {
    std::array<unsigned, 2> bytes{};
    for (int n = 0; n < 2; ++n) {
        TitleBlock block;
        if (auto e = inputs_[std::size_t(n)].reader.read_title_block(block); e != FormatError::none)
            return damaged(n, e);
        bytes[std::size_t(n)] = block.max_keyword_length;
    }
    unsigned length = bytes[0] == 0 ? default_keyword_length : bytes[0];
    if (bytes[1] > length) length = bytes[1];
    // A result equal to default_keyword_length is stored as 0.
    max_length_byte_ = length == default_keyword_length ? 0 : std::uint8_t(length);
    return true;
}

bool MergeRun::finish() {
    for (InputFeed& f : feeds_) f.stop();
    stop_maps();
    const int fd = output_fd_;
    output_fd_ = -1;
    if (::ftruncate(fd, off_t(output_size_)) != 0) {
        const int error = errno;
        ::close(fd);
        return system_error(error);
    }
    if (::close(fd) != 0) return system_error(errno);
    maps_[0].discard();
    maps_[1].discard();
    output_made_ = false;
    counter_shown_ = false;
    std::fprintf(out_, "\n%s and %s merged into %s\n", inputs_[0].name.c_str(), inputs_[1].name.c_str(),
                 output_name_.c_str());
    return true;
}

int MergeRun::run(std::span<const std::string> args) {
    std::fputs(banner, out_);
    std::fputs(second_banner, out_);
    if (!open_input(0, argument(args, 0, "First input file (no ext):"))) return 1;
    if (!open_input(1, argument(args, 1, "Second input file (no ext):"))) return 1;
    if (!open_output(argument(args, 2, "Output file (no ext):"))) return 1;
    if (inputs_[0].count == 0 || inputs_[1].count == 0) {
        line("\nAt least one empty input file - no merge done");
        return 1;
    }
    if (!read_max_length()) return 1;
    // Both inputs' blocks are read and counted ahead, on a thread each.
    if (read_ahead_)
        for (int n = 0; n < 2; ++n) (void)feed(n).start(inputs_[std::size_t(n)].path, nullptr);
    if (!analyse(0) || !analyse(1)) return 1;
    classify();
    if (!write_output()) return 1;
    return finish() ? 0 : 1;
}

int kivmerge(std::span<const std::string> args, std::istream& in, std::FILE* out, std::FILE* err, bool read_ahead) {
    MergeRun merge(in, out, err, read_ahead);
    const int status = merge.run(args);
    std::fflush(out);
    std::fflush(err);
    return status;
}

} // namespace kiv
