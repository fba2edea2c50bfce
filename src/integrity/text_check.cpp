#include "integrity/text_check.h"

#include "core/number_text.h"
#include "core/text_counts.h"

#include <exception>
#include <filesystem>

namespace tavrel {
namespace {

// Only the start of a long text is judged: the verdict covers the bytes the
// strict decoder took, not the file.
Evidence text_evidence(const std::string& path, const TextReading::StrictReach& reach)
{
    std::error_code failed;
    const std::uint64_t size = std::filesystem::file_size(path, failed);
    if (reach.whole_file || (!failed && reach.bytes >= size))
        return evidence(EvidenceLevel::parsed, "every character is strict UTF-8; text stores no checksum",
                        share_text(reach.bytes, reach.bytes, "bytes read") + ", " +
                            count_text(reach.chars, "character", "characters"));
    return evidence(EvidenceLevel::partial,
                    "the first " + group_thousands(reach.chars) + " characters are strict UTF-8; the rest was not read",
                    failed ? count_text(reach.bytes, "byte", "bytes") + " read"
                           : share_text(reach.bytes, size, "bytes read"));
}

}  // namespace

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
