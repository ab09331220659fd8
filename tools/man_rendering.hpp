// The rendering step of kivman: the pages the cache lacks, on several
// threads, those that mandoc renders first in batches of many pages per
// run, the rest (and every page a batch leaves out) one by one; the
// calling thread shows the progress.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "compiler/output.hpp"
#include "tools/man_pages.hpp"
#include "tools/man_render.hpp"

namespace kiv {

struct RenderTask {
    const ManPage* page = nullptr;
    PageResult result;
    std::size_t owner = 0; // the caller's number for it
};

struct RenderSettings {
    std::vector<Formatter> order;
    unsigned jobs = 1;
    std::size_t batch = 0; // pages per mandoc run; 0: as many as suit the jobs
    bool quiet = false;
};

// `in_set` as for render_page. `done` is given each task as soon as it is
// rendered, on the thread that rendered it, one at a time.
void render_pages(std::vector<RenderTask>& tasks, const RenderSettings& settings,
                  const std::function<bool(const std::string&)>& in_set, const std::function<void(RenderTask&)>& done,
                  Output& console);

} // namespace kiv
