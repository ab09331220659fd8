// The path's lock orders the writes: program output, the pop-up's frames
// and the repaint never interleave on the terminal.
#include "session/output_path.hpp"

#include "session/screen_repaint.hpp"
#include "terminal/user_terminal.hpp"

namespace kiv::session {

void OutputPath::write(std::string_view bytes) {
    write_all(fd_, bytes);
    written_ += bytes.size();
}

void OutputPath::pass(std::string_view bytes) {
    std::lock_guard lock(mutex_);
    if (held_) {
        kept_.append(bytes);
        return;
    }
    write(bytes);
    emulator_.feed(bytes);
}

void OutputPath::wait_while_held(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    released_.wait_for(lock, timeout, [this] { return !held_; });
}

void OutputPath::hold() {
    std::lock_guard lock(mutex_);
    held_ = true;
}

void OutputPath::draw(std::string_view bytes) {
    std::lock_guard lock(mutex_);
    if (!drew_) write(drawing_modes);
    drew_ = true;
    write(bytes);
}

void OutputPath::release(Repaint repaint) {
    {
        std::lock_guard lock(mutex_);
        if (drew_) write(emulator_.repaint(repaint == Repaint::screen));
        drew_ = false;
        held_ = false;
        if (!kept_.empty()) {
            write(kept_);
            emulator_.feed(kept_);
            kept_.clear();
        }
    }
    released_.notify_all();
}

} // namespace kiv::session
