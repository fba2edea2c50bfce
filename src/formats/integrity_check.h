#pragma once

#include "core/availability.h"
#include "core/file_context.h"
#include "formats/evidence.h"

#include <span>
#include <string>
#include <string_view>

namespace tavrel {

// What a check that did not throw found. Most checks only ever succeed with
// the plain healthy status; the PDF check can also find encryption.
struct CheckOutcome {
    std::string status;
    std::string analysis;  // "Analysis:Structure Matrix"
    // Damage the reader repaired without losing anything: the file stays
    // healthy and the report says what was mended ("Scan:Warning").
    std::string warning;
    // What the verdict rests on ("Scan:Evidence", "Scan:Coverage").
    Evidence evidence;
};

CheckOutcome healthy(std::string analysis);

// One link of the integrity chain. `run` throws with the reader's message when
// the file fails the check.
struct IntegrityCheck {
    std::string_view name;
    std::span<const std::string_view> extensions;
    bool (*available)(const Availability&) = nullptr;
    CheckOutcome (*run)(FileContext& file) = nullptr;
    std::string_view failure_status;

    bool applies(std::string_view extension, const Availability& flags) const;
};

}  // namespace tavrel
