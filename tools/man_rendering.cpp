// Threads take runs of neighbouring tasks. A batch is as large as spreads
// the work over the jobs, at most 64 pages, and fewer when the process may
// not hold that many pipes open at once.
#include "tools/man_rendering.hpp"

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "tools/man_batch.hpp"
#include "tools/man_progress.hpp"

namespace kiv {

namespace {

constexpr std::size_t largest_batch = 64;

// Rounds up the pages per job and then lets the open-file limit lower the figure. With 1000 tasks
// and 8 jobs the share of 125 is cut to 64; a limit of 1024 files leaves 960 spare, 60 pages per
// job, so the batch becomes 56. The result is at least 1, and jobs must not be 0, which
// render_pages sees to.
std::size_t batch_size(std::size_t tasks, unsigned jobs) {
    std::size_t size = std::clamp<std::size_t>((tasks + jobs - 1) / jobs, 1, largest_batch);
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY) {
        // Two ends of a pipe per page and a few more per job, some left over.
        const std::size_t spare = files.rlim_cur > 64 ? static_cast<std::size_t>(files.rlim_cur) - 64 : 0;
        const std::size_t per_job = spare / jobs / 2;
        size = std::min(size, per_job > 4 ? per_job - 4 : 1);
    }
    return size;
}

bool has_text(std::string_view s) {
    return s.find_first_not_of(" \n\t") != std::string_view::npos;
}

// Hands a rendered task on, one thread at a time.
struct Finish {
    // Keeps a reference to the callback, so that must outlive this object.
    explicit Finish(const std::function<void(RenderTask&)>& d) : done(d) {}
    const std::function<void(RenderTask&)>& done;
    std::mutex lock;
    std::atomic<std::size_t> count{0};
    void operator()(RenderTask& t) {
        {
            const std::lock_guard<std::mutex> hold(lock);
            done(t);
        }
        // Counted after the callback has returned: once the count reaches the number of tasks, no
        // callback is still running.
        ++count;
    }
};

// Works on one run of neighbouring tasks. Pages unfit for the batch are rendered and handed on
// during the first pass, the batched ones afterwards, so tasks do not finish in list order.
void render_run(RenderTask* tasks, std::size_t count, const RenderSettings& settings,
                const std::function<bool(const std::string&)>& in_set, Finish& done) {
    std::vector<std::size_t> batched;
    std::vector<std::string> inputs;
    for (std::size_t k = 0; k < count; ++k) {
        std::optional<std::string> input;
        if (!settings.order.empty() && settings.order.front() == Formatter::mandoc) input = batch_input(*tasks[k].page);
        if (input) {
            // Entry b of batched, of inputs and of the batch's pages all mean the same task, so
            // the two pushes must stay together.
            batched.push_back(k);
            inputs.push_back(std::move(*input));
            continue;
        }
        tasks[k].result = render_page(*tasks[k].page, settings.order, in_set);
        done(tasks[k]);
    }
    if (batched.empty()) return;
    const MandocBatch rendered = render_mandoc_batch(std::vector<std::string_view>(inputs.begin(), inputs.end()));
    // Frees the decompressed sources before the results are converted; the views in rendered are
    // read after this and must not point into them.
    std::vector<std::string>().swap(inputs);
    for (std::size_t b = 0; b < batched.size(); ++b) {
        RenderTask& t = tasks[batched[b]];
        const std::optional<std::string_view>& text = rendered.pages[b];
        // A page the batch left out, or gave only blanks for, gets a run of its own, where the
        // other formatters in the order can be tried.
        if (text && has_text(*text)) t.result = page_result_of(*text, Formatter::mandoc);
        else t.result = render_page(*t.page, settings.order, in_set);
        done(t);
    }
}

} // namespace

void render_pages(std::vector<RenderTask>& tasks, const RenderSettings& settings,
                  const std::function<bool(const std::string&)>& in_set, const std::function<void(RenderTask&)>& done,
                  Output& console) {
    if (tasks.empty()) return;
    const unsigned jobs = std::max(1u, settings.jobs);
    const std::size_t batch = settings.batch != 0 ? settings.batch : batch_size(tasks.size(), jobs);
    const std::size_t runs = (tasks.size() + batch - 1) / batch;
    std::atomic<std::size_t> next{0};
    Finish finish(done);
    auto worker = [&] {
        // The atomic counter gives each run to one thread. With 130 tasks in batches of 64 there
        // are 3 runs, the last of 2 tasks, hence the min below.
        for (std::size_t r = next++; r < runs; r = next++) {
            const std::size_t first = r * batch;
            render_run(tasks.data() + first, std::min(batch, tasks.size() - first), settings, in_set, finish);
        }
    };
    std::vector<std::thread> threads;
    const unsigned count = std::min<unsigned>(jobs, static_cast<unsigned>(runs));
    for (unsigned t = 0; t < count; ++t) threads.emplace_back(worker);
    ManProgress progress(console, tasks.size());
    // The calling thread renders nothing; it looks at the count every 20 ms, and waits the same
    // way when quiet.
    while (finish.count.load() < tasks.size()) {
        if (!settings.quiet) progress.update(finish.count.load());
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    for (std::thread& t : threads) t.join();
    if (!settings.quiet) progress.finish(finish.count.load());
}

} // namespace kiv
