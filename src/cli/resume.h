#pragma once

#include "cli/path_source.h"
#include "scan/unique_fd.h"

#include <cstdint>
#include <string>

namespace tavrel {

struct ResumedOutput {
    UniqueFd fd;                // OUT, open for appending
    std::uint64_t done = 0;     // files that already have their line
    std::uint64_t dropped = 0;  // bytes of a torn last line, cut off
};

// Opens OUT (made when missing) to go on with a run that was stopped. Its
// whole lines must be the reports of the first paths of `source`, in order,
// as an earlier run of the same list wrote them: each is checked against the
// next path and `source` is moved past it. A torn last line, no newline at
// its end, is cut off so that its file is read again. Throws with a message
// when OUT cannot be used or was written from another list; OUT is then left
// as it was.
ResumedOutput resume_output(const std::string& path, PathSource& source);

}  // namespace tavrel
