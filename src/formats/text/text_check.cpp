#include "formats/text/text_check.h"

#include "core/text_counts.h"

#include <exception>

namespace tavrel {

CheckOutcome check_text(FileContext& file)
{
    // The shared read judges the first characters as strict UTF-8 before
    // anything else; the counts of the rest are read only if the text block
    // asks for them.
    if (const std::exception_ptr& failure = shared_text_reading(file).strict_failure())
        std::rethrow_exception(failure);
    return healthy("Plaintext UTF-8 encoding valid.");
}

}  // namespace tavrel
