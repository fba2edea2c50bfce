#pragma once

// The files waiting for a worker, in the order they are to start: first
// those put at the head (a file someone is looking at, or one a dead worker
// had not begun), then the one expected to take longest, so that a slow
// file met late does not add its whole time to the end of a batch. Files
// of one family start largest first, ties in the order they came; across
// families the expected cost (expected_cost.h) decides, as it is now, so
// what the run has measured reorders the files already waiting.
//
// Given family 0 and size 0 for every file, it is a plain first-in,
// first-out queue with a head.

#include "scan/expected_cost.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tavrel {

// `Entry` has a member `id`, unique among the waiting files.
template <class Entry>
class DispatchQueue {
public:
    struct Taken {
        Entry entry;
        std::size_t family = 0;
        std::uint64_t size = 0;
    };

    bool empty() const { return slots_.empty(); }
    std::size_t size() const { return slots_.size(); }

    void push(Entry entry, std::size_t family, std::uint64_t size)
    {
        const std::uint64_t id = entry.id;
        if (by_family_.size() <= family)
            by_family_.resize(family + 1);
        by_family_[family].insert({size, id});
        slots_.emplace(id, Slot{std::move(entry), family, size, false});
    }

    // Ahead of everything waiting.
    void push_front(Entry entry, std::size_t family, std::uint64_t size)
    {
        const std::uint64_t id = entry.id;
        head_.push_front(id);
        slots_.emplace(id, Slot{std::move(entry), family, size, true});
    }

    // Moves a waiting file ahead of the others; false when none has `id`.
    bool hurry(std::uint64_t id)
    {
        const auto found = slots_.find(id);
        if (found == slots_.end())
            return false;
        Slot& slot = found->second;
        if (slot.at_head)
            head_.erase(std::find(head_.begin(), head_.end(), id));
        else
            by_family_[slot.family].erase({slot.size, id});
        slot.at_head = true;
        head_.push_front(id);
        return true;
    }

    void erase(std::uint64_t id)
    {
        const auto found = slots_.find(id);
        if (found == slots_.end())
            return;
        const Slot& slot = found->second;
        if (slot.at_head)
            head_.erase(std::find(head_.begin(), head_.end(), id));
        else
            by_family_[slot.family].erase({slot.size, id});
        slots_.erase(found);
    }

    // The file to start next, and what it is expected to cost. Not empty().
    std::pair<const Entry&, double> front(const ExpectedCost& costs) const
    {
        const Slot& slot = slots_.at(front_id(costs));
        return {slot.entry, costs.seconds(slot.family, slot.size)};
    }

    Taken pop_front(const ExpectedCost& costs)
    {
        const auto found = slots_.find(front_id(costs));
        Slot& slot = found->second;
        if (slot.at_head)
            head_.pop_front();
        else
            by_family_[slot.family].erase(by_family_[slot.family].begin());
        Taken taken{std::move(slot.entry), slot.family, slot.size};
        slots_.erase(found);
        return taken;
    }

private:
    struct Slot {
        Entry entry;
        std::size_t family;
        std::uint64_t size;
        bool at_head;
    };
    // Largest first, then the earlier id.
    struct LargerFirst {
        bool operator()(const std::pair<std::uint64_t, std::uint64_t>& a,
                        const std::pair<std::uint64_t, std::uint64_t>& b) const
        {
            return a.first != b.first ? a.first > b.first : a.second < b.second;
        }
    };
    using Family = std::set<std::pair<std::uint64_t, std::uint64_t>, LargerFirst>;

    std::uint64_t front_id(const ExpectedCost& costs) const
    {
        if (!head_.empty())
            return head_.front();
        const Family* best = nullptr;
        double best_cost = 0;
        std::size_t family = 0;
        for (const Family& files : by_family_) {
            if (!files.empty()) {
                const double cost = costs.seconds(family, files.begin()->first);
                const auto id = files.begin()->second;
                if (!best || cost > best_cost || (cost == best_cost && id < best->begin()->second)) {
                    best = &files;
                    best_cost = cost;
                }
            }
            ++family;
        }
        return best->begin()->second;
    }

    std::unordered_map<std::uint64_t, Slot> slots_;
    std::deque<std::uint64_t> head_;
    std::vector<Family> by_family_;
};

}  // namespace tavrel
