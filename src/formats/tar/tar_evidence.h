#pragma once

#include "formats/evidence.h"

#include <cstdint>
#include <string>

namespace tavrel {

// What a walk of the whole tar archive at `path`, `members` long, proved:
// the checksums its compression stores, or only the member headers' sums.
Evidence tar_evidence(const std::string& path, std::uint64_t members);

}  // namespace tavrel
