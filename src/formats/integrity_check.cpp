/*
 * Builds the plain healthy outcome and decides whether a check applies to a file.
 */
#include "formats/integrity_check.h"

#include <algorithm>

namespace tavrel {

CheckOutcome healthy(std::string analysis) { return {"HEALTHY ✅", std::move(analysis), {}, {}}; }

bool IntegrityCheck::applies(std::string_view extension, const Availability& flags) const
{
    // A null `available` sets no condition.
    if (available && !available(flags))
        return false;
    // Exact match: "JSON" does not match "json".
    return std::find(extensions.begin(), extensions.end(), extension) != extensions.end();
}

}  // namespace tavrel
