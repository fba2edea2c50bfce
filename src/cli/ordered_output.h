#pragma once

// The lines of a run in the order its files were named, whatever order the
// workers finish them in. A finished line waits here until every line
// before it is out; what waits is bounded in bytes, not in files, so a
// slow file holds back the printing but not the reading of the files
// behind it, until the lines they finished fill the bound.
//
// The bound counts every line held, every file handed out and not yet
// printed, and the bookkeeping of each; a front end hands out another file
// only while has_room(). The files already out may still add their lines
// past it: at most one line per file out, so memory stays within the bound
// plus those lines, however long the run.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

namespace tavrel {

class OrderedOutput {
public:
    explicit OrderedOutput(std::size_t byte_bound) : bound_(byte_bound) {}

    bool has_room() const { return held_ < bound_; }
    // The next file in order is handed out as scan `id`, its path `path_bytes` long.
    void handed_out(std::uint64_t id, std::size_t path_bytes);
    // The line of the file at `index` (counted from the first file handed out).
    void finished(std::size_t index, std::string line);

    // The next line to print, once it and all before it are done; else null.
    const std::string* ready() const;
    void pop();
    std::size_t printed() const { return printed_; }

    // The scan that holds back the printing, once the lines waiting for it
    // fill half the bound: the caller hurries it, so that the lines behind
    // it can go before the bound stops the handing out. 0 otherwise.
    std::uint64_t holding_back() const;

    std::size_t held_bytes() const { return held_; }

private:
    struct Slot {
        std::uint64_t id = 0;
        std::size_t path_bytes = 0;
        bool done = false;
        std::string line;
    };
    static std::size_t cost(const Slot& slot) { return sizeof(Slot) + slot.path_bytes + slot.line.size(); }

    std::size_t bound_;
    std::size_t held_ = 0;
    std::size_t printed_ = 0;
    std::deque<Slot> waiting_;  // the files from printed_ on, in order
};

}  // namespace tavrel
