// The rendering step of kivman: the pages the cache lacks, on several
// threads, those that mandoc renders first in batches of many pages per
// run, the rest (and every page a batch leaves out) one by one; the
// calling thread shows the progress.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "compiler/output.hpp"
#include "tools/man_pages.hpp"
#include "tools/man_render.hpp"

namespace kiv {

struct RenderTask {
    const ManPage* page = nullptr;
    PageResult result;
};

struct RenderSettings {
    std::vector<Formatter> order;
    unsigned jobs = 1;
    std::size_t batch = 0; // pages per mandoc run; 0: as many as suit the jobs
    bool quiet = false;
};

// `in_set` as for render_page.
void render_pages(std::vector<RenderTask>& tasks, const RenderSettings& settings,
                  const std::function<bool(const std::string&)>& in_set, Output& console);

} // namespace kiv
