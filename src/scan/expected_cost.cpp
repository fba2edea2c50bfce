#include "scan/expected_cost.h"

#include "core/path_text.h"
#include "formats/format_table.h"

#include <algorithm>
#include <iterator>
#include <string_view>
#include <vector>
#include <sys/stat.h>

namespace tavrel {

namespace {

constexpr double MIB = 1024.0 * 1024.0;

// The format table's rows in one list, in table order: a file's family is
// its row's place there, or one past the last for keys no row lists.
std::vector<const FormatRow*> table_rows()
{
    std::vector<const FormatRow*> rows;
    for (const FormatRows* family : format_table())
        for (const FormatRow& row : family->rows)
            rows.push_back(&row);
    return rows;
}

// Every file costs a worker a few milliseconds whatever its size, a medium
// more: its decoders are set up even for a second of sound.
// How much the first guesses weigh against what the run measures: as many
// bytes, or small files, as if already measured at the guessed rate.
constexpr double PRIOR_BYTES = 8 * MIB;
constexpr double PRIOR_SMALL_FILES = 4;
// Files below this size teach the fixed part, the others their family's rate.
constexpr std::uint64_t SMALL_FILE = 64 * 1024;

// Rough rates on this program's readers, in seconds per MiB: the check is
// what reads a file whole, so its kind decides.
double prior_rate(std::string_view check)
{
    if (check == "pdf")
        return 0.6;  // qpdf's every object and stream, then every page's text
    if (check == "media")
        return 0.06;  // every stream decoded to its end
    if (check == "image" || check == "heif" || check == "workbook" || check == "document" || check == "toml")
        return 0.03;
    if (check == "tar" || check == "7z" || check == "rar")
        return 0.015;  // the compressed stream read to its end
    if (check == "json")
        return 0.01;
    if (check == "zip")
        return 0.006;  // every member inflated and its CRC compared
    if (check == "text")
        return 0.0015;
    return 0.0003;  // MediaInfo's probe of the first megabytes alone
}

double prior_fixed(std::string_view check)
{
    if (check == "media")
        return 0.03;
    if (check == "pdf")
        return 0.01;
    if (check == "image" || check == "heif" || check == "workbook" || check == "document")
        return 0.005;
    return 0.003;
}

}  // namespace

ExpectedCost::ExpectedCost()
{
    const std::vector<const FormatRow*> rows = table_rows();
    families_.resize(rows.size() + 1);
    for (std::size_t i = 0; i <= rows.size(); ++i) {
        const std::string_view check = i < rows.size() ? rows[i]->check : std::string_view();
        families_[i].prior_rate = prior_rate(check) / MIB;
        families_[i].prior_fixed = prior_fixed(check);
    }
}

std::size_t ExpectedCost::family_of(std::string_view path)
{
    static const std::vector<const FormatRow*> rows = table_rows();
    const FormatRow* row = find_format(extension_key(path));
    const auto at = std::find(rows.begin(), rows.end(), row);
    return static_cast<std::size_t>(at - rows.begin());  // one past the last for none
}

std::uint64_t ExpectedCost::size_of(const std::string& path, bool follow_links)
{
    struct stat status {};
    const int read = follow_links ? ::stat(path.c_str(), &status) : ::lstat(path.c_str(), &status);
    return read == 0 && S_ISREG(status.st_mode) ? static_cast<std::uint64_t>(status.st_size) : 0;
}

double ExpectedCost::fixed(const Family& family) const
{
    return (family.prior_fixed * PRIOR_SMALL_FILES + family.small_seconds) / (PRIOR_SMALL_FILES + family.small_count);
}

double ExpectedCost::seconds(std::size_t family, std::uint64_t size) const
{
    const Family& f = families_[std::min(family, families_.size() - 1)];
    const double rate = (f.prior_rate * PRIOR_BYTES + f.seconds) / (PRIOR_BYTES + f.bytes);
    return fixed(f) + rate * static_cast<double>(size);
}

void ExpectedCost::measured(std::size_t family, std::uint64_t size, double seconds)
{
    Family& f = families_[std::min(family, families_.size() - 1)];
    if (size < SMALL_FILE) {
        f.small_seconds += seconds;
        f.small_count += 1;
        return;
    }
    f.seconds += std::max(0.0, seconds - fixed(f));
    f.bytes += static_cast<double>(size);
}

}  // namespace tavrel
