#pragma once

// What a file is expected to cost a worker, in seconds, before it is read:
// a fixed part for the worker's own steps (MediaInfo's probe, the answer)
// and a part that grows with the file's size at a rate that depends on its
// format family (a PDF's every object and page text, a film's every frame,
// an archive's every member). Each family starts from a rough rate of its
// own and moves towards what the files of this run have measured.
//
// Only the order of files depends on it, never what a file's report says.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tavrel {

class ExpectedCost {
public:
    ExpectedCost();

    // The family of the file at `path`, by its extension key: a row of the
    // format catalog, or one more for keys no row lists.
    static std::size_t family_of(std::string_view path);
    // The size of a regular file from its status (the file is never opened),
    // through a symbolic link only when `follow_links`; 0 for anything else.
    static std::uint64_t size_of(const std::string& path, bool follow_links);

    double seconds(std::size_t family, std::uint64_t size) const;
    // A file of `family` and `size` took `seconds` in its worker.
    void measured(std::size_t family, std::uint64_t size, double seconds);

private:
    struct Family {
        double seconds = 0;  // measured beyond the fixed part
        double bytes = 0;
        double prior_rate = 0;  // seconds per byte
        double prior_fixed = 0;
        double small_seconds = 0;  // what its small files measured
        double small_count = 0;
    };
    double fixed(const Family& family) const;

    std::vector<Family> families_;
};

}  // namespace tavrel
