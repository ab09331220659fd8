// The compiler's two output channels. The console carries the banner, usage,
// progress and the bell, and goes to the terminal so that it stays visible
// when standard output is redirected; standard output carries the
// "Expecting" message, the keyword maximum and every diagnostic. Both are
// buffered; switching from one to the other flushes the first, so the two
// keep their order when they reach the same screen.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace kiv {

class Output {
public:
    // Where each channel goes: a file descriptor, a C stream, or a string
    // (tests). Exactly one of the three is used.
    struct Sink {
        int fd = -1;
        std::FILE* file = nullptr;
        std::string* capture = nullptr;
    };

    Output(Sink console, Sink standard_output);
    ~Output();
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    // The console of a real run: the file named by KIV_CONSOLE when that is
    // set (tests use it to capture the console), else /dev/tty when the
    // process has a terminal, else standard error. Standard output is stdout.
    [[nodiscard]] static Sink default_console();

    void console(std::string_view text);
    void out(std::string_view text);
    void flush();

private:
    enum class Channel { none, console, out };
    void write_sink(Sink& sink, std::string& pending);
    void switch_to(Channel channel);

    Sink console_;
    Sink out_;
    std::string console_pending_;
    std::string out_pending_;
    Channel last_ = Channel::none;
};

} // namespace kiv
