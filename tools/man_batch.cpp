// The pages go to mandoc as in-memory files named on its command line (mandoc 1.14
// reads only the first of several compressed files right), and their texts
// come back split at the separator; its messages are matched to pages by
// the pipe's name.
#include "tools/man_batch.hpp"

#include <algorithm>

#include "tools/child_process.hpp"
#include "tools/man_render.hpp"

namespace kiv {

std::string batch_separator() {
    return "\n" + std::string(static_cast<std::size_t>(render_width), '-') + "\n\n";
}

std::vector<std::string_view> split_batch_output(std::string_view output, std::size_t count) {
    const std::string separator = batch_separator();
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (parts.size() < count) {
        const std::size_t at = output.find(separator, start);
        if (at == std::string_view::npos) {
            parts.push_back(output.substr(start));
            start = output.size() + 1;
            break;
        }
        parts.push_back(output.substr(start, at - start));
        start = at + separator.size();
    }
    // A separator left over means a page's own text held one.
    if (parts.size() != count || start <= output.size()) return {};
    return parts;
}

std::optional<std::size_t> message_page(std::string_view line, const std::vector<std::string>& names) {
    constexpr std::string_view prefix = "mandoc: ";
    if (line.substr(0, prefix.size()) != prefix) return std::nullopt;
    line.remove_prefix(prefix.size());
    for (std::size_t k = 0; k < names.size(); ++k) {
        const std::string& n = names[k];
        if (line.size() > n.size() && line.compare(0, n.size(), n) == 0 && line[n.size()] == ':') return k;
    }
    return std::nullopt;
}

MandocBatch render_mandoc_batch(const std::vector<std::string_view>& inputs) {
    MandocBatch batch;
    batch.pages.resize(inputs.size());
    if (inputs.empty()) return batch;
    std::vector<std::string> names;
    ProcessResult p = run_process_fed(mandoc_command(), inputs, names);
    if (!p.started) return batch;
    std::vector<bool> alone(inputs.size(), false);
    bool unplaced = false;
    for (std::size_t start = 0; start < p.err.size();) {
        std::size_t end = p.err.find('\n', start);
        if (end == std::string::npos) end = p.err.size();
        const std::string_view line(p.err.data() + start, end - start);
        if (const std::optional<std::size_t> k = message_page(line, names)) alone[*k] = true;
        else if (!line.empty() && line.find("see above the output") == std::string_view::npos) unplaced = true;
        start = end + 1;
    }
    // A message for no page in particular, or a failure no message
    // explains: every page of the batch goes alone.
    const bool any_alone = std::find(alone.begin(), alone.end(), true) != alone.end();
    if (unplaced || (p.status != 0 && !any_alone)) return batch;
    batch.output = std::move(p.out);
    const std::vector<std::string_view> parts = split_batch_output(batch.output, inputs.size());
    if (parts.empty()) return batch;
    for (std::size_t k = 0; k < inputs.size(); ++k) {
        if (!alone[k]) batch.pages[k] = parts[k];
    }
    return batch;
}

} // namespace kiv
