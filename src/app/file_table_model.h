#pragma once

#include "core/evidence_level.h"
#include "core/tag_map.h"

#include <QAbstractTableModel>
#include <QSet>
#include <QSortFilterProxyModel>
#include <QString>

#include <array>
#include <map>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tavrel {

// What a verdict means for the batch: the filters, the counts in the status
// bar and the summary's bars all sort files into these.
enum class VerdictKind : unsigned char {
    scanning,     // no result yet
    healthy,      // HEALTHY without a warning
    warning,      // HEALTHY with a "Scan:Warning"
    damaged,      // a check failed, or the file is empty or missing
    failed,       // the reader crashed or was stopped
    not_checked,  // no check reads the format, it was refused, encrypted or cancelled
};
inline constexpr std::size_t VERDICT_KINDS = 6;

// The kind of a finished report; `cancelled` is a scan the user stopped.
VerdictKind verdict_kind(const TagMap& report, bool cancelled = false);

// The verdict filter's choices, in the order the box offers them.
enum class VerdictFilter : unsigned char { all, damaged, warnings, not_checked, failed };
bool passes(VerdictFilter filter, VerdictKind kind);

// A row's evidence level in one byte: the level's own number, or this when
// the row has none (scanning, no results, or a report without the row).
inline constexpr std::uint8_t NO_EVIDENCE = 0xFF;
inline constexpr std::size_t EVIDENCE_LEVELS = 6;
inline std::uint8_t evidence_byte(std::optional<EvidenceLevel> level)
{
    return level ? static_cast<std::uint8_t>(*level) : NO_EVIDENCE;
}
// The colour the list writes a level's name in: the greener, the more the
// verdict proved.
const char* evidence_colour(EvidenceLevel level);

// The list's columns, in their order.
enum FileColumn : int {
    NAME_COLUMN,
    VERDICT_COLUMN,
    FAMILY_COLUMN,
    SIZE_COLUMN,
    MODIFIED_COLUMN,
    VERIFIED_COLUMN,
    EVIDENCE_COLUMN,
    COLUMN_COUNT
};

// The roles under which every cell of a row gives the row's path: as text
// for showing and copying, and as the file system's bytes, which is what the
// row stands for (a name that is not UTF-8 has no exact text).
inline constexpr int PATH_ROLE = Qt::UserRole;
inline constexpr int KEY_ROLE = Qt::UserRole + 1;

// One listed file as the table shows it. Kept small: a batch may list a
// hundred thousand files.
struct FileRow {
    std::string key;     // the path's bytes, as listed
    QString shown_name;  // the icon and the base name, hidden controls written out
    int name_from = 0;   // where the base name starts in `shown_name`
    QString verdict;     // "Scan:Status"; empty while scanning
    const char* family = "";  // the format family's name, "" for an unknown key
    std::int64_t size = -1;   // bytes; -1 when unknown
    std::int64_t modified_s = 0;  // seconds since the epoch; 0 when unknown
    // When the catalog last found the content intact, seconds since the
    // epoch; 0 when it holds no row for the file.
    std::int64_t verified_s = 0;
    VerdictKind kind = VerdictKind::scanning;
    std::uint8_t evidence = NO_EVIDENCE;  // see evidence_byte
    bool walked = false;   // found by a folder walk: a link stands for itself
    bool changed = false;  // the content differs from the hash the catalog accepted
    // The results as the worker sent them, the metadata object and then the
    // integrity object, parsed only when shown or exported: as text they
    // take a fifth of what the parsed tags would. Empty while there are none.
    std::string results;
    std::uint32_t integrity_from = 0;
};

// What sorting compares of a row, kept apart from the rows and small: a sort
// reads two rows per comparison from all over the list, and these lie close.
struct FileSortKey {
    std::int64_t size = -1;
    std::int64_t modified_s = 0;
    std::int64_t verified_s = 0;
    const char* family = "";
    const QChar* verdict = nullptr;  // the shared text's data: equal texts, equal pointers
    VerdictKind kind = VerdictKind::scanning;
    std::uint8_t evidence = NO_EVIDENCE;
};

// Every listed file, in the order they were listed. The window's one source
// of rows; the view shows it through `FileFilterModel`.
class FileTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    explicit FileTableModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Appends rows (of paths not listed yet) in one step.
    void append(std::vector<FileRow> rows);
    // The row of a path's file-system bytes, or -1.
    int row_of(const std::string& key) const;
    const FileRow& row(int source_row) const { return rows_[static_cast<std::size_t>(source_row)]; }
    const FileSortKey& sort_key(int source_row) const { return sort_keys_[static_cast<std::size_t>(source_row)]; }
    // A row's result came in, or was dropped for a rescan.
    void set_verdict(int source_row, const QString& verdict, VerdictKind kind);
    void set_facts(int source_row, std::int64_t size, std::int64_t modified_s);
    // The row's results, as the two JSON objects, and the evidence level the
    // integrity object names (read by the caller, who parsed it anyway);
    // clear_results drops them.
    void set_results(int source_row, std::string_view metadata_json, std::string_view integrity_json,
                     std::optional<EvidenceLevel> evidence);
    void clear_results(int source_row);
    // What the catalog says of the row's content now.
    void set_verification(int source_row, std::int64_t verified_s, bool changed);
    // Drops the rows at these source positions.
    void remove(std::vector<int> source_rows);

    // How many rows have each kind.
    const std::array<int, VERDICT_KINDS>& kind_counts() const { return counts_; }
    // The bytes of every row with a result.
    std::uint64_t scanned_bytes() const { return scanned_bytes_; }
    // How many rows' content changed since it was last verified.
    int changed_count() const { return changed_; }
    // Moves on whenever rows come or go.
    std::uint64_t generation() const { return generation_; }

signals:
    // Counts or rows changed: the status bar and the summary follow.
    void totals_changed();

private:
    void count(const FileRow& row, int sign);
    void keep_sort_key(int source_row);

    std::vector<FileRow> rows_;
    std::vector<FileSortKey> sort_keys_;
    std::unordered_map<std::string, int> row_of_key_;
    std::array<int, VERDICT_KINDS> counts_{};
    std::uint64_t scanned_bytes_ = 0;
    int changed_ = 0;
    std::uint64_t generation_ = 0;
    QSet<QString> verdict_texts_;
};

// One part of every listed file's results, read as tags: what the window's
// callers had when the results were kept parsed. Each call parses anew.
class FileResults {
public:
    enum class Part { metadata, integrity };
    explicit FileResults(Part part) : part_(part) {}
    void read_from(const FileTableModel* rows) { rows_ = rows; }

    bool contains(const std::string& key) const;
    // Throws std::out_of_range for a path without results.
    TagMap at(const std::string& key) const;
    std::size_t size() const;
    bool empty() const { return size() == 0; }
    // Every file with results, by path.
    std::map<std::string, TagMap> all() const;

private:
    std::string_view text_of(const FileRow& row) const;

    Part part_;
    const FileTableModel* rows_ = nullptr;
};

// The rows the user asked to see, in the order asked for: a name filter, a
// verdict filter and a format family picked in the summary. Sorting and
// filtering read the rows directly, so a hundred thousand rows take a blink.
class FileFilterModel : public QSortFilterProxyModel {
    Q_OBJECT

public:
    explicit FileFilterModel(FileTableModel* rows, QObject* parent = nullptr);

    void set_name_filter(const QString& text);
    void set_verdict_filter(VerdictFilter filter);
    // Only rows of this family; the empty text lifts it.
    void set_family_filter(const QString& family);
    // Only rows of this kind, on top of the verdict filter; none lifts it.
    void set_kind_filter(std::optional<VerdictKind> kind);
    // Only rows of this evidence level; none lifts it.
    void set_evidence_filter(std::optional<EvidenceLevel> level);
    QString family_filter() const { return family_; }

protected:
    bool filterAcceptsRow(int source_row, const QModelIndex& source_parent) const override;
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    void refilter();
    // Each row's place among all rows by name, so that sorting compares
    // two numbers, not two names folded to lower case character by
    // character: made once per change of the rows, not per comparison.
    int name_rank(int source_row) const;

    FileTableModel* rows_;
    mutable std::vector<int> name_ranks_;
    mutable std::uint64_t ranked_generation_ = ~std::uint64_t(0);
    bool rank_pending_ = false;
    QString name_;
    VerdictFilter verdict_ = VerdictFilter::all;
    QString family_;
    std::optional<VerdictKind> kind_;
    std::uint8_t evidence_ = NO_EVIDENCE;
};

}  // namespace tavrel
