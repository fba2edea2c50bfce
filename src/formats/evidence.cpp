/*
 * Turns what a check proved into the text of a report. An Evidence pairs a level and detail with
 * an optional coverage string, which share_text or seconds_share_text can phrase, and
 * write_evidence puts the result into the tag map. The level gates the output: without one,
 * neither tag is written, even if coverage is set.
 */
#include "formats/evidence.h"

#include "core/number_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

namespace tavrel {
namespace {

std::string percent_text(double share)
{
    // One decimal: a 1 GB file read to its first megabyte is 0.1%, not 0%.
    share = std::clamp(share, 0.0, 1.0);
    // Rounding down keeps 9,999 of 10,000 at 99.9%; rounding to nearest would print 100%.
    double percent = std::floor(share * 1000.0) / 10.0;
    if (share > 0 && percent == 0)
        percent = 0.1;
    char text[16];
    if (percent == std::floor(percent))
        std::snprintf(text, sizeof text, "%.0f%%", percent);
    else
        std::snprintf(text, sizeof text, "%.1f%%", percent);
    return text;
}

std::string seconds_text(double seconds)
{
    char text[32];
    // With 0.0 as the first argument, NaN also comes out as 0.0, because the comparison with it is
    // false.
    std::snprintf(text, sizeof text, "%.1f", std::max(0.0, seconds));
    return text;
}

}  // namespace

Evidence evidence(EvidenceLevel level, std::string detail, std::string coverage)
{
    return {level, std::move(detail), std::move(coverage)};
}

std::string evidence_text(const Evidence& evidence)
{
    if (!evidence.level)
        return {};
    std::string text(evidence_level_name(*evidence.level));
    if (!evidence.detail.empty())
        text += ": " + evidence.detail;
    return text;
}

void write_evidence(const Evidence& evidence, TagMap& report)
{
    if (!evidence.level)
        return;
    report.set(std::string(EVIDENCE_KEY), evidence_text(evidence));
    if (!evidence.coverage.empty())
        report.set(std::string(COVERAGE_KEY), evidence.coverage);
}

std::string share_text(std::uint64_t done, std::uint64_t total, std::string_view unit)
{
    // A count above its total raises the total: 12 of 10 reads "12 of 12" and 100%.
    total = std::max(total, done);
    const double share = total == 0 ? 1.0 : static_cast<double>(done) / static_cast<double>(total);
    return group_thousands(done) + " of " + group_thousands(total) + " " + std::string(unit) + " (" +
           percent_text(share) + ")";
}

std::string seconds_share_text(double done, double total)
{
    // The negated test also sends a NaN total here, which `total <= 0` would let through.
    if (!(total > 0))
        return seconds_text(done) + " seconds decoded";
    // Stream ends and the container's duration differ by rounding and
    // encoder padding; what reached the declared end is all of it.
    const bool whole = done >= total * 0.99 || total - done < 0.1;
    // The 0.1 second allowance serves short clips: 1.95 of 2 seconds misses the 99% mark of 1.98
    // but still counts as whole, printed as 2.0 of 2.0.
    const double share = whole ? 1.0 : done / total;
    return seconds_text(whole ? total : done) + " of " + seconds_text(total) + " seconds decoded (" +
           percent_text(share) + ")";
}

std::string count_text(std::uint64_t count, std::string_view singular, std::string_view plural)
{
    return group_thousands(count) + " " + std::string(count == 1 ? singular : plural);
}

Evidence nothing_examined()
{
    return evidence(EvidenceLevel::none, "no check reads this format; only its size was read");
}

Evidence whole_text_parsed(const std::string& path, std::string detail)
{
    std::error_code failed;
    // With an error code the size lookup does not throw; a failure only leaves the coverage empty.
    const std::uint64_t size = std::filesystem::file_size(path, failed);
    return evidence(EvidenceLevel::parsed, std::move(detail),
                    failed ? std::string() : share_text(size, size, "bytes parsed"));
}

}  // namespace tavrel
