#pragma once

#include "scan/scan_client.h"

#include <chrono>
#include <cstddef>
#include <map>
#include <vector>

namespace tavrel {

// The one line on standard error that tells a person at a terminal how far
// a run has come: files done of the total, files a second, the estimated
// time left and the file that has been read longest so far. Redrawn a few
// times a second, cleared before lines are written and at the end.
class ProgressLine {
public:
    // `total` 0: not known.
    ProgressLine(bool enabled, std::size_t total);
    ~ProgressLine() { clear(); }

    void file_done();
    void show(const std::vector<RunningScan>& running);
    void clear();

private:
    bool enabled_;
    std::size_t total_;
    std::size_t done_ = 0;
    bool shown_ = false;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point last_draw_{};
};

}  // namespace tavrel
