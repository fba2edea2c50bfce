/*
 * Keeps one slot per file in hand-out order; its cost is charged to held_ when the file goes out,
 * charged anew when its line arrives, and refunded when pop() takes it from the front.
 */
#include "cli/ordered_output.h"

#include <utility>

namespace tavrel {

void OrderedOutput::handed_out(std::uint64_t id, std::size_t path_bytes)
{
    waiting_.push_back({id, path_bytes, false, {}});
    held_ += cost(waiting_.back());
}

void OrderedOutput::finished(std::size_t index, std::string line)
{
    if (index < printed_ || index - printed_ >= waiting_.size())
        return;
    Slot& slot = waiting_[index - printed_];
    if (slot.done)
        return;
    // The cost grows with the line, so the old cost leaves held_ before the line is stored.
    held_ -= cost(slot);
    slot.done = true;
    slot.line = std::move(line);
    held_ += cost(slot);
}

const std::string* OrderedOutput::ready() const
{
    return !waiting_.empty() && waiting_.front().done ? &waiting_.front().line : nullptr;
}

void OrderedOutput::pop()
{
    held_ -= cost(waiting_.front());
    waiting_.pop_front();
    ++printed_;
}

std::uint64_t OrderedOutput::holding_back() const
{
    if (waiting_.empty() || waiting_.front().done || held_ < bound_ / 2)
        return 0;
    return waiting_.front().id;
}

}  // namespace tavrel
