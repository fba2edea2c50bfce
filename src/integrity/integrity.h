#pragma once

#include "core/tag_map.h"
#include "core/availability.h"
#include "formats/integrity_check.h"

#include <span>
#include <string>

namespace tavrel {

// The chain of format checks in the order they are tried; the first that
// applies is the only one that runs.
std::span<const IntegrityCheck> integrity_checks();

// Whether the file's content reads the way its format requires, as a report
// holding "Scan:Status" and at most three more entries. Never throws.
TagMap run_integrity_engine(const std::string& filepath, const Availability& flags = {});

// The same over a file's reading context, shared with the metadata engine and
// the preview of the same file; the report is the same as alone.
TagMap run_integrity_engine(FileContext& file, const Availability& flags = {});

// The same scan over another chain, for tests.
TagMap run_integrity_engine(FileContext& file, const Availability& flags,
                            std::span<const IntegrityCheck> chain);
TagMap run_integrity_engine(const std::string& filepath, const Availability& flags,
                            std::span<const IntegrityCheck> chain);

}  // namespace tavrel
