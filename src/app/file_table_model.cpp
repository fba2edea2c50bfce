/*
 * Holds the rows of the file list with their verdicts, facts and scan results, and filters and
 * sorts them for the view. FileTableModel owns the rows, a small sort key for each at the same
 * position, a map from key to row and running totals, which its changing methods keep in step.
 * FileFilterModel is a proxy on top that reads rows and sort keys straight from the model instead
 * of through data(), and settles ties by a cached ranking of the names. FileResults parses the
 * JSON stored in a row back into tag maps on demand. Row numbers passed to FileTableModel are
 * source rows, not the rows the user sees.
 */
#include "app/file_table_model.h"

#include "core/human_size.h"
#include "inspector/visible_text.h"
#include "scan/protocol.h"

#include <QBrush>
#include <QColor>
#include <QDateTime>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <stdexcept>
#include <string_view>

namespace tavrel {
namespace {

bool has(const std::string* status, std::string_view word)
{
    // The word may stand anywhere in the status, and a missing status holds no word.
    return status != nullptr && status->find(word) != std::string::npos;
}

// Qt shows a tooltip that looks like markup as rich text; a path is shown as
// the characters it holds, on one line.
QString plain_tooltip(const QString& text)
{
    return "<p style=\"white-space:pre\">" + text.toHtmlEscaped() + "</p>";
}

QString path_text(const std::string& key) { return QFile::decodeName(QByteArray::fromStdString(key)); }

// Local time to the minute; nothing for an unknown time.
QString minute_text(std::int64_t seconds)
{
    return seconds == 0 ? QString() : QDateTime::fromSecsSinceEpoch(seconds).toString("yyyy-MM-dd HH:mm");
}

}  // namespace

VerdictKind verdict_kind(const TagMap& report, bool cancelled)
{
    // Comes before the report is looked at, so a cancelled file is not counted as failed for want
    // of a status.
    if (cancelled)
        return VerdictKind::not_checked;
    const std::string* status = report.find("Scan:Status");
    if (status == nullptr)
        return VerdictKind::failed;
    // The order of these tests decides when a status holds several words: one with both HEALTHY
    // and BLOCKED ends here, as healthy or as a warning.
    if (has(status, "HEALTHY"))
        return report.contains("Scan:Warning") ? VerdictKind::warning : VerdictKind::healthy;
    if (has(status, "UNSUPPORTED") || has(status, "BLOCKED") || has(status, "ENCRYPTED"))
        return VerdictKind::not_checked;
    if (has(status, "ENGINE CRASH"))
        return VerdictKind::failed;
    // A status that holds none of the words above counts as damaged, so a new kind of status needs
    // its own test before this line.
    return VerdictKind::damaged;
}

bool passes(VerdictFilter filter, VerdictKind kind)
{
    switch (filter) {
    case VerdictFilter::all: return true;
    // A failed file passes here too, so it is found under "damaged" as well as under its own
    // filter.
    case VerdictFilter::damaged: return kind == VerdictKind::damaged || kind == VerdictKind::failed;
    case VerdictFilter::warnings: return kind == VerdictKind::warning;
    case VerdictFilter::not_checked: return kind == VerdictKind::not_checked;
    case VerdictFilter::failed: return kind == VerdictKind::failed;
    }
    return true;
}

const char* evidence_colour(EvidenceLevel level)
{
    switch (level) {
    case EvidenceLevel::checksums: return "#50FFB0";
    case EvidenceLevel::decoded: return "#A0FFA0";
    case EvidenceLevel::parsed: return "#BEB0FF";
    case EvidenceLevel::structure: return "#9A88F8";
    case EvidenceLevel::partial: return "#FFB86C";
    case EvidenceLevel::none: return "#9E96D0";
    }
    return "#9E96D0";
}

FileTableModel::FileTableModel(QObject* parent) : QAbstractTableModel(parent) {}

int FileTableModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: a valid parent asks for the children of a row, and there are none.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int FileTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : COLUMN_COUNT;
}

QVariant FileTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= static_cast<int>(rows_.size()))
        return {};
    const FileRow& file = rows_[static_cast<std::size_t>(index.row())];
    if (role == PATH_ROLE)
        return path_text(file.key);
    // The path's exact bytes. PATH_ROLE gives decoded text, which may not lead back to the same
    // bytes when a name is not valid in the file name encoding.
    if (role == KEY_ROLE)
        return QByteArray::fromStdString(file.key);
    if (role == Qt::ToolTipRole)
        return plain_tooltip(visible_controls(path_text(file.key)));
    if (role == Qt::TextAlignmentRole && index.column() == SIZE_COLUMN)
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    // A row being scanned shows no evidence, and a byte of EVIDENCE_LEVELS or more is no level, so
    // it must not be cast to one below.
    const bool has_evidence = file.kind != VerdictKind::scanning && file.evidence < EVIDENCE_LEVELS;
    if (role == Qt::ForegroundRole && index.column() == EVIDENCE_COLUMN && has_evidence)
        return QBrush(QColor(evidence_colour(static_cast<EvidenceLevel>(file.evidence))));
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case NAME_COLUMN: return file.shown_name;
    case VERDICT_COLUMN:
        return file.kind == VerdictKind::scanning ? QString::fromUtf8("Scanning\u2026") : file.verdict;
    case FAMILY_COLUMN: return QString::fromUtf8(file.family);
    case SIZE_COLUMN:
        // A negative size stands for an unknown one and leaves the cell empty; an empty file still
        // shows its zero.
        return file.size < 0 ? QString() : QString::fromStdString(human_size(static_cast<std::uint64_t>(file.size)));
    case MODIFIED_COLUMN: return minute_text(file.modified_s);
    case VERIFIED_COLUMN: return minute_text(file.verified_s);
    case EVIDENCE_COLUMN:
        return has_evidence ? QString::fromUtf8(evidence_level_name(static_cast<EvidenceLevel>(file.evidence)))
                            : QString();
    default: return {};
    }
}

QVariant FileTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case NAME_COLUMN: return QStringLiteral("Name");
    case VERDICT_COLUMN: return QStringLiteral("Verdict");
    case FAMILY_COLUMN: return QStringLiteral("Format");
    case SIZE_COLUMN: return QStringLiteral("Size");
    case MODIFIED_COLUMN: return QStringLiteral("Modified");
    case VERIFIED_COLUMN: return QStringLiteral("Verified");
    case EVIDENCE_COLUMN: return QStringLiteral("Evidence");
    default: return {};
    }
}

Qt::ItemFlags FileTableModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren
                           : Qt::NoItemFlags;
}

// Adds a row's share to the totals or takes it out. A caller that changes a row takes it out with
// -1 first and puts it back with +1 afterwards, or the old share would stay behind. Example: a row
// of 500 bytes goes from scanning to healthy; -1 lowers the scanning count and leaves the bytes
// alone, +1 raises the healthy count and adds 500 bytes.
void FileTableModel::count(const FileRow& row, int sign)
{
    counts_[static_cast<std::size_t>(row.kind)] += sign;
    if (row.changed)
        changed_ += sign;
    // Unknown sizes are negative and would become huge numbers as unsigned. The subtraction below
    // is capped at the sum, so it cannot wrap either.
    if (row.kind != VerdictKind::scanning && row.size > 0) {
        if (sign > 0)
            scanned_bytes_ += static_cast<std::uint64_t>(row.size);
        else
            scanned_bytes_ -= std::min<std::uint64_t>(scanned_bytes_, static_cast<std::uint64_t>(row.size));
    }
}

void FileTableModel::append(std::vector<FileRow> rows)
{
    if (rows.empty())
        return;
    const int first = static_cast<int>(rows_.size());
    // Qt takes the last row inclusively: 2 rows added to 3 are announced as 3 to 4.
    beginInsertRows({}, first, first + static_cast<int>(rows.size()) - 1);
    rows_.reserve(rows_.size() + rows.size());
    sort_keys_.reserve(rows_.size() + rows.size());
    for (FileRow& row : rows) {
        // The key is copied and the row counted before the move below empties it. The map's size
        // is not used for the position, which is the number of rows so far.
        row_of_key_.emplace(row.key, static_cast<int>(rows_.size()));
        count(row, +1);
        rows_.push_back(std::move(row));
        // Makes the slot that keep_sort_key writes to by position; rows_ and sort_keys_ must stay
        // of equal length.
        sort_keys_.emplace_back();
        keep_sort_key(static_cast<int>(rows_.size()) - 1);
    }
    // Raised before endInsertRows, because the proxy may sort in answer to that signal and must
    // already see its name ranks as out of date.
    ++generation_;
    endInsertRows();
    emit totals_changed();
}

int FileTableModel::row_of(const std::string& key) const
{
    const auto found = row_of_key_.find(key);
    return found == row_of_key_.end() ? -1 : found->second;
}

void FileTableModel::set_verdict(int source_row, const QString& verdict, VerdictKind kind)
{
    FileRow& row = rows_[static_cast<std::size_t>(source_row)];
    // Taken out while the row still has its old kind; the matching +1 follows once the new one is
    // set.
    count(row, -1);
    // A batch holds a handful of verdicts: each row shares one copy of its
    // text, which is less to keep and quick to tell apart in a sort.
    row.verdict = *verdict_texts_.insert(verdict);
    row.kind = kind;
    // What the last results proved no longer stands while the file is read
    // again.
    if (kind == VerdictKind::scanning)
        row.evidence = NO_EVIDENCE;
    count(row, +1);
    // Before the signals, since the dynamic proxy compares the sort keys when it hears of the
    // change.
    keep_sort_key(source_row);
    emit dataChanged(index(source_row, VERDICT_COLUMN), index(source_row, VERDICT_COLUMN));
    emit dataChanged(index(source_row, EVIDENCE_COLUMN), index(source_row, EVIDENCE_COLUMN));
    emit totals_changed();
}

void FileTableModel::set_facts(int source_row, std::int64_t size, std::int64_t modified_s)
{
    FileRow& row = rows_[static_cast<std::size_t>(source_row)];
    count(row, -1);
    row.size = size;
    row.modified_s = modified_s;
    count(row, +1);
    keep_sort_key(source_row);
    emit dataChanged(index(source_row, SIZE_COLUMN), index(source_row, MODIFIED_COLUMN));
}

void FileTableModel::set_verification(int source_row, std::int64_t verified_s, bool changed)
{
    FileRow& row = rows_[static_cast<std::size_t>(source_row)];
    // Nothing new means no signal, which spares the proxy a needless sort.
    if (row.verified_s == verified_s && row.changed == changed)
        return;
    // Worked out now, because the row is a reference and its old flag is overwritten below. The
    // verification time is not part of the totals, so a new time alone does not announce them.
    const bool count_moves = row.changed != changed;
    count(row, -1);
    row.verified_s = verified_s;
    row.changed = changed;
    count(row, +1);
    keep_sort_key(source_row);
    emit dataChanged(index(source_row, VERIFIED_COLUMN), index(source_row, VERIFIED_COLUMN));
    if (count_moves)
        emit totals_changed();
}

// Copies the fields lessThan needs into the small key. It has to follow each change to one of
// them, or the row sorts by its old value. The verdict is kept as a pointer into the row's own
// text, so it is good only until that text is replaced.
void FileTableModel::keep_sort_key(int source_row)
{
    const FileRow& row = rows_[static_cast<std::size_t>(source_row)];
    sort_keys_[static_cast<std::size_t>(source_row)] = {row.size,   row.modified_s,          row.verified_s,
                                                        row.family, row.verdict.constData(), row.kind,
                                                        row.evidence};
}

void FileTableModel::set_results(int source_row, std::string_view metadata_json, std::string_view integrity_json,
                                 std::optional<EvidenceLevel> evidence)
{
    FileRow& row = rows_[static_cast<std::size_t>(source_row)];
    row.evidence = evidence_byte(evidence);
    keep_sort_key(source_row);
    // Both JSON texts share one string, with integrity_from marking the seam. Example: 300 bytes
    // of metadata and 120 of integrity make 420 bytes with integrity_from 300, and text_of cuts
    // them apart again at 300.
    row.results.clear();
    row.results.reserve(metadata_json.size() + integrity_json.size());
    row.results += metadata_json;
    row.results += integrity_json;
    row.results.shrink_to_fit();
    row.integrity_from = static_cast<std::uint32_t>(metadata_json.size());
    emit dataChanged(index(source_row, EVIDENCE_COLUMN), index(source_row, EVIDENCE_COLUMN));
}

void FileTableModel::clear_results(int source_row)
{
    FileRow& row = rows_[static_cast<std::size_t>(source_row)];
    // The swap gives the memory back, whereas clear() would usually keep the capacity in a row
    // that may never need it again.
    std::string().swap(row.results);
    row.integrity_from = 0;
    row.evidence = NO_EVIDENCE;
    keep_sort_key(source_row);
    emit dataChanged(index(source_row, EVIDENCE_COLUMN), index(source_row, EVIDENCE_COLUMN));
}

std::string_view FileResults::text_of(const FileRow& row) const
{
    const std::string_view all = row.results;
    return part_ == Part::metadata ? all.substr(0, row.integrity_from) : all.substr(row.integrity_from);
}

bool FileResults::contains(const std::string& key) const
{
    // Without a model, or for a key not listed, the row is -1. A listed file whose stored text is
    // empty has no results either; size() and all() use the same test.
    const int row = rows_ ? rows_->row_of(key) : -1;
    return row >= 0 && !rows_->row(row).results.empty();
}

TagMap FileResults::at(const std::string& key) const
{
    // Also makes sure that row_of below finds a row, as -1 must not reach row().
    if (!contains(key))
        throw std::out_of_range("no results for " + key);
    return scan_protocol::tag_map_from_json(text_of(rows_->row(rows_->row_of(key))));
}

std::size_t FileResults::size() const
{
    std::size_t count = 0;
    for (int i = 0; rows_ && i < rows_->rowCount(); ++i)
        count += rows_->row(i).results.empty() ? 0 : 1;
    return count;
}

std::map<std::string, TagMap> FileResults::all() const
{
    std::map<std::string, TagMap> parsed;
    // Each call parses the texts of all rows that have results; nothing is cached, so the cost
    // grows with the list.
    for (int i = 0; rows_ && i < rows_->rowCount(); ++i)
        if (const FileRow& row = rows_->row(i); !row.results.empty())
            parsed.emplace(row.key, scan_protocol::tag_map_from_json(text_of(row)));
    return parsed;
}

void FileTableModel::remove(std::vector<int> source_rows)
{
    // Sorted for the walk from the bottom, and freed of duplicates so that a row named twice goes
    // once. Example: 5, 2, 5 becomes 2, 5; row 5 is removed first and row 2 is still at 2.
    std::sort(source_rows.begin(), source_rows.end());
    source_rows.erase(std::unique(source_rows.begin(), source_rows.end()), source_rows.end());
    // From the bottom up, so that the positions still to go stay where they are.
    for (auto at = source_rows.rbegin(); at != source_rows.rend(); ++at) {
        const int row = *at;
        beginRemoveRows({}, row, row);
        // The totals and the map need the row's contents, so both are dealt with before it is
        // erased.
        count(rows_[static_cast<std::size_t>(row)], -1);
        row_of_key_.erase(rows_[static_cast<std::size_t>(row)].key);
        rows_.erase(rows_.begin() + row);
        sort_keys_.erase(sort_keys_.begin() + row);
        ++generation_;
        endRemoveRows();
    }
    // Rows below a removed one have moved up. Renumbering once at the end saves a pass over the
    // whole list for each removed row.
    for (std::size_t i = 0; i < rows_.size(); ++i)
        row_of_key_[rows_[i].key] = static_cast<int>(i);
    emit totals_changed();
}

FileFilterModel::FileFilterModel(FileTableModel* rows, QObject* parent)
    : QSortFilterProxyModel(parent), rows_(rows)
{
    setSourceModel(rows);
    // A verdict that comes in re-sorts and re-filters its row only.
    setDynamicSortFilter(true);
    // The names are ranked once the rows have come, while the window idles,
    // so that the first click on a column header does not pay for it.
    const auto rank_soon = [this] {
        // Several batches that arrive before the window idles lead to a single ranking.
        if (rank_pending_)
            return;
        rank_pending_ = true;
        // The timer is bound to this object, so it does not fire once the filter is gone.
        QTimer::singleShot(0, this, [this] {
            rank_pending_ = false;
            // Asking for one rank builds the table for all rows, so the result is dropped. An
            // empty list has no row 0 to ask for.
            if (rows_->rowCount() > 0)
                name_rank(0);
        });
    };
    connect(rows, &QAbstractItemModel::rowsInserted, this, rank_soon);
    connect(rows, &QAbstractItemModel::rowsRemoved, this, rank_soon);
}

void FileFilterModel::set_name_filter(const QString& text)
{
    // An unchanged filter returns early here and in the setters below, since refilter() goes over
    // the whole list.
    if (text == name_)
        return;
    name_ = text;
    refilter();
}

void FileFilterModel::set_verdict_filter(VerdictFilter filter)
{
    if (filter == verdict_)
        return;
    verdict_ = filter;
    refilter();
}

void FileFilterModel::set_family_filter(const QString& family)
{
    if (family == family_)
        return;
    family_ = family;
    refilter();
}

void FileFilterModel::set_kind_filter(std::optional<VerdictKind> kind)
{
    if (kind == kind_)
        return;
    kind_ = kind;
    refilter();
}

void FileFilterModel::set_evidence_filter(std::optional<EvidenceLevel> level)
{
    if (evidence_byte(level) == evidence_)
        return;
    evidence_ = evidence_byte(level);
    refilter();
}

void FileFilterModel::refilter()
{
    // Filtered anew at once: told row by row, a view would take every one
    // of thousands of scattered rows that come or go as a change of its own.
    invalidate();
}

bool FileFilterModel::filterAcceptsRow(int source_row, const QModelIndex&) const
{
    // A row must pass every filter that is set. Example: with the verdict filter at damaged and
    // the kind filter at failed, only failed rows remain, though the first alone would let damaged
    // ones through too.
    const FileRow& row = rows_->row(source_row);
    if (!passes(verdict_, row.kind))
        return false;
    if (kind_ && row.kind != *kind_)
        return false;
    // A row being scanned is left out whenever a level is asked for, in line with data(), which
    // shows no evidence for it.
    if (evidence_ != NO_EVIDENCE && (row.evidence != evidence_ || row.kind == VerdictKind::scanning))
        return false;
    if (!family_.isEmpty() && family_ != QLatin1String(row.family))
        return false;
    // The search starts at name_from, so what the cell shows before the name cannot match.
    return name_.isEmpty() || QStringView(row.shown_name).mid(row.name_from).contains(name_, Qt::CaseInsensitive);
}

// Compares the small sort keys first and goes to the full rows only for verdict texts that differ
// in their data. Rows equal in the chosen column fall through to the name rank, which is different
// for each row, so the order is always settled.
bool FileFilterModel::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    const FileSortKey& a = rows_->sort_key(left.row());
    const FileSortKey& b = rows_->sort_key(right.row());
    switch (left.column()) {
    case VERDICT_COLUMN:
        // Verdicts are grouped by the order in which VerdictKind declares its values, and only
        // then sorted by text.
        if (a.kind != b.kind)
            return a.kind < b.kind;
        // Verdicts are shared texts: the same one is the same data.
        if (a.verdict != b.verdict)
            if (const int order = QStringView(rows_->row(left.row()).verdict)
                                      .compare(QStringView(rows_->row(right.row()).verdict));
                order != 0)
                return order < 0;
        break;
    case FAMILY_COLUMN:
        if (a.family != b.family)
            if (const int order = std::string_view(a.family).compare(b.family); order != 0)
                return order < 0;
        break;
    case SIZE_COLUMN:
        if (a.size != b.size)
            return a.size < b.size;
        break;
    case MODIFIED_COLUMN:
        if (a.modified_s != b.modified_s)
            return a.modified_s < b.modified_s;
        break;
    case VERIFIED_COLUMN:
        if (a.verified_s != b.verified_s)
            return a.verified_s < b.verified_s;
        break;
    case EVIDENCE_COLUMN:
        // Strongest first, as the filter offers them; rows without a level
        // after "Not examined".
        if (a.evidence != b.evidence)
            return a.evidence < b.evidence;
        break;
    default: break;
    }
    // Names last, and among equal names the order they were listed in.
    return name_rank(left.row()) < name_rank(right.row());
}

int FileFilterModel::name_rank(int source_row) const
{
    // The ranks are rebuilt when rows have come or gone since the last ranking. A new verdict or
    // size leaves the generation alone, so such a change costs no new ranking.
    if (ranked_generation_ != rows_->generation() || name_ranks_.size() != static_cast<std::size_t>(rows_->rowCount())) {
        const int count = rows_->rowCount();
        std::vector<int> order(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i)
            order[static_cast<std::size_t>(i)] = i;
        // Folded once here rather than in every comparison.
        std::vector<QString> folded(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            const FileRow& file = rows_->row(i);
            folded[static_cast<std::size_t>(i)] = QStringView(file.shown_name).mid(file.name_from).toString().toCaseFolded();
        }
        std::sort(order.begin(), order.end(), [&](int a, int b) {
            // Equal names fall back to the row number, because std::sort does not keep equal
            // elements in order. This also gives each row a rank of its own.
            const int by_name = QStringView(folded[static_cast<std::size_t>(a)])
                                    .compare(QStringView(folded[static_cast<std::size_t>(b)]));
            return by_name != 0 ? by_name < 0 : a < b;
        });
        name_ranks_.assign(static_cast<std::size_t>(count), 0);
        // Turns the order around: order tells which row stands at a place, name_ranks_ which place
        // a row has. Example: rows 0, 1, 2 named b, c, a give the order 2, 0, 1 and the ranks 1,
        // 2, 0.
        for (int place = 0; place < count; ++place)
            name_ranks_[static_cast<std::size_t>(order[static_cast<std::size_t>(place)])] = place;
        ranked_generation_ = rows_->generation();
    }
    return name_ranks_[static_cast<std::size_t>(source_row)];
}

}  // namespace tavrel
