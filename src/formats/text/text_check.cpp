#include "formats/text/text_check.h"

#include "core/text_counts.h"
#include "formats/text/text_evidence.h"

#include <exception>

namespace tavrel {

CheckOutcome check_text(FileContext& file)
{
    // The shared read judges the first characters as strict UTF-8 before
    // anything else; the counts of the rest are read only if the text block
    // asks for them.
    TextReading& reading = shared_text_reading(file);
    if (const std::exception_ptr& failure = reading.strict_failure())
        std::rethrow_exception(failure);
    CheckOutcome outcome = healthy("Plaintext UTF-8 encoding valid.");
    outcome.evidence = text_evidence(file.path(), reading.strict_reach());
    return outcome;
}

}  // namespace tavrel
