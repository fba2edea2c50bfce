#pragma once

#include "core/evidence_level.h"
#include "core/tag_map.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tavrel {

// What a check proved, beside its verdict: the strongest proof it had and,
// where it can count them, how much of the file's content that proof covers.
struct Evidence {
    std::optional<EvidenceLevel> level;  // nothing: the check said nothing
    std::string detail;                  // "CRC-32 of every chunk"
    std::string coverage;                // "3 of 3 pages (100%)"; empty when not counted
};

Evidence evidence(EvidenceLevel level, std::string detail, std::string coverage = {});

// "Checksums verified: CRC-32 of every chunk"
std::string evidence_text(const Evidence& evidence);

// Writes "Scan:Evidence" and, when counted, "Scan:Coverage"; nothing for an
// evidence without a level.
void write_evidence(const Evidence& evidence, TagMap& report);

// "202 of 1,000 records (20.2%)": the share never rounds up to 100% while
// something is left out, nor down to 0% once something was read.
std::string share_text(std::uint64_t done, std::uint64_t total, std::string_view unit);

// "12.5 of 12.5 seconds decoded (100%)" for decoded media.
std::string seconds_share_text(double done, double total);

// "1,234 records" / "1 record"
std::string count_text(std::uint64_t count, std::string_view singular, std::string_view plural);

// The evidence of a format without a check: nothing but the size was read.
Evidence nothing_examined();

// A whole text parsed by its grammar: every byte of the file was read.
Evidence whole_text_parsed(const std::string& path, std::string detail);

// A check's failure that comes after part of the file was proved sound: the
// report keeps the failure's status and message and says, after them, what
// was proved before it.
class FailureAfterEvidence : public std::runtime_error {
public:
    FailureAfterEvidence(const std::string& message, Evidence proved)
        : std::runtime_error(message), proved_(std::move(proved)) {}
    const Evidence& proved() const { return proved_; }

private:
    Evidence proved_;
};

}  // namespace tavrel
