/*
 * Draws a stacked horizontal bar chart of the file table's rows, grouped by format family or by
 * evidence level, and turns clicks on it into filter signals. Changes in the table's totals start
 * a single-shot timer, and its timeout runs the redraw, which recounts all rows and rebuilds
 * series and axes from nothing. The names, counts and levels of the bars are kept in parallel
 * lists that share one index, and the click handlers look up the clicked bar in them, so the lists
 * must always be refilled together.
 */
#include "app/summary_view.h"

#include "app/file_table_model.h"
#include "core/human_size.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QHorizontalStackedBarSeries>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QValueAxis>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <map>

namespace tavrel {
namespace {

// The position in the table below is also the position in each bar's list of counts, so a kind
// added or moved there changes both the stacking and the order that counts() returns.
struct KindBar {
    VerdictKind kind;
    const char* name;
    const char* colour;
};
// The stacked parts of a bar, in the order they stack, in the colours the
// views use for the same words.
constexpr KindBar KIND_BARS[] = {
    {VerdictKind::healthy, "healthy", "#50FFB0"},
    {VerdictKind::warning, "healthy with a warning", "#A0FFA0"},
    {VerdictKind::damaged, "damaged", "#FF5555"},
    {VerdictKind::failed, "failed", "#FFB86C"},
    {VerdictKind::not_checked, "not checked", "#9E96D0"},
};

}  // namespace

SummaryView::SummaryView(FileTableModel* rows, QWidget* parent) : QWidget(parent), rows_(rows)
{
    chart_ = new QChart;
    chart_->legend()->setAlignment(Qt::AlignRight);
    chart_->setBackgroundVisible(false);
    chart_->setMargins(QMargins(4, 4, 4, 4));
    view_ = new QChartView(chart_);
    view_->setRenderHint(QPainter::Antialiasing);
    view_->setMinimumHeight(220);
    lbl_total_ = new QLabel;
    lbl_total_->setTextFormat(Qt::PlainText);
    btn_all_ = new QPushButton("Show all formats");
    // The button clears whichever filter the current grouping sets: an empty family, or no level.
    connect(btn_all_, &QPushButton::clicked, this, [this] {
        if (grouping_ == Grouping::by_format)
            emit family_picked({});
        else
            emit evidence_picked(std::nullopt);
    });
    cmb_grouping = new QComboBox;
    cmb_grouping->addItem("By format");
    cmb_grouping->addItem("By evidence");
    connect(cmb_grouping, &QComboBox::currentIndexChanged, this,
            [this](int choice) { set_grouping(choice == 1 ? Grouping::by_evidence : Grouping::by_format); });

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(lbl_total_, 1);
    bottom->addWidget(cmb_grouping);
    bottom->addWidget(btn_all_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_, 1);
    layout->addLayout(bottom);

    // The timer gathers bursts of changes: the first one starts the 300 ms, and those that follow
    // within it share the same redraw.
    redraw_ = new QTimer(this);
    redraw_->setSingleShot(true);
    redraw_->setInterval(300);
    connect(redraw_, &QTimer::timeout, this, &SummaryView::refresh);
    connect(rows_, &FileTableModel::totals_changed, this, &SummaryView::schedule);
    refresh();
}

// Works from code and from the combo box alike. Called from code with a new grouping, it moves the
// box, whose signal calls it again; that inner call stores the grouping and redraws, and the outer
// one then finds nothing left to change and returns.
void SummaryView::set_grouping(Grouping grouping)
{
    const int choice = grouping == Grouping::by_evidence ? 1 : 0;
    if (cmb_grouping->currentIndex() != choice)
        cmb_grouping->setCurrentIndex(choice);  // comes back here once
    if (grouping == grouping_)
        return;
    grouping_ = grouping;
    btn_all_->setText(grouping == Grouping::by_format ? "Show all formats" : "Show all levels");
    refresh();
}

void SummaryView::schedule()
{
    // A running timer is not restarted. Restarting would put off the redraw for as long as results
    // keep arriving less than 300 ms apart.
    if (!redraw_->isActive())
        redraw_->start();
}

QString SummaryView::total_text() const
{
    return QString("%1 scanned").arg(QString::fromStdString(human_size(rows_->scanned_bytes())));
}

void SummaryView::refresh()
{
    // A redraw still waiting is covered by this one, so it is cancelled.
    redraw_->stop();
    bars_.clear();
    counts_.clear();
    bar_levels_.clear();
    // A kind that is missing from KIND_BARS is counted nowhere.
    const auto count_kind = [](QList<int>& bar, VerdictKind kind) {
        for (std::size_t k = 0; k < std::size(KIND_BARS); ++k)
            if (KIND_BARS[k].kind == kind)
                ++bar[static_cast<qsizetype>(k)];
    };
    const QList<int> empty_bar(static_cast<qsizetype>(std::size(KIND_BARS)), 0);
    if (grouping_ == Grouping::by_format) {
        // Families in the order of their first file, counted per kind.
        std::map<std::string_view, std::size_t> slot;
        // Files still being scanned are skipped, so a family whose files are all in progress has
        // no bar yet.
        for (int i = 0; i < rows_->rowCount(); ++i) {
            const FileRow& row = rows_->row(i);
            if (row.kind == VerdictKind::scanning)
                continue;
            // The slot is the bar's index. The list's size before the append is the index the new
            // bar will get, so the lists must grow right here, before the count below uses it.
            auto [at, added] = slot.try_emplace(row.family, static_cast<std::size_t>(bars_.size()));
            if (added) {
                bars_ << QString::fromUtf8(row.family);
                counts_.append(empty_bar);
            }
            count_kind(counts_[static_cast<qsizetype>(at->second)], row.kind);
        }
    } else {
        // Levels strongest first, those without files left out; files whose
        // report names no level last.
        std::array<QList<int>, EVIDENCE_LEVELS + 1> per_level;
        per_level.fill(empty_bar);
        std::array<bool, EVIDENCE_LEVELS + 1> seen{};
        for (int i = 0; i < rows_->rowCount(); ++i) {
            const FileRow& row = rows_->row(i);
            if (row.kind == VerdictKind::scanning)
                continue;
            // Any value outside the named levels goes to the extra last slot, which keeps the
            // array index in range.
            const std::size_t at = row.evidence < EVIDENCE_LEVELS ? row.evidence : EVIDENCE_LEVELS;
            seen[at] = true;
            count_kind(per_level[at], row.kind);
        }
        for (std::size_t level = 0; level <= EVIDENCE_LEVELS; ++level) {
            if (!seen[level])
                continue;
            const bool named = level < EVIDENCE_LEVELS;
            const std::string_view name =
                named ? evidence_level_name(static_cast<EvidenceLevel>(level)) : std::string_view("No level");
            bars_ << QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
            counts_.append(per_level[level]);
            bar_levels_.push_back(named ? static_cast<std::uint8_t>(level) : NO_EVIDENCE);
        }
    }

    // Removing the series deletes them with their bar sets, and the click connections of the last
    // drawing go with them.
    chart_->removeAllSeries();
    // Taken off the chart, an axis is the caller's to delete.
    for (QAbstractAxis* axis : chart_->axes()) {
        chart_->removeAxis(axis);
        delete axis;
    }
    auto* series = new QHorizontalStackedBarSeries;
    for (std::size_t k = 0; k < std::size(KIND_BARS); ++k) {
        auto* set = new QBarSet(KIND_BARS[k].name);
        set->setColor(QColor(KIND_BARS[k].colour));
        set->setBorderColor(QColor(KIND_BARS[k].colour));
        // Turns the table on its side: counts_ has a list per bar, a set needs a value per bar.
        // With bars {5, 0, 1, 0, 0} and {2, 1, 0, 0, 0} the healthy set gets 5 and 2.
        for (const QList<int>& bar : counts_)
            *set << bar[static_cast<qsizetype>(k)];
        connect(set, &QBarSet::clicked, this, [this](int index) {
            // The index is checked against the bars as they are at the time of the click.
            if (index < 0 || index >= bars_.size())
                return;
            if (grouping_ == Grouping::by_format) {
                emit family_picked(bars_[index]);
                return;
            }
            // The files without a level have no filter of their own.
            if (const std::uint8_t level = bar_levels_[static_cast<std::size_t>(index)]; level < EVIDENCE_LEVELS)
                emit evidence_picked(static_cast<EvidenceLevel>(level));
        });
        series->append(set);
    }
    chart_->addSeries(series);
    auto* families_axis = new QBarCategoryAxis;
    families_axis->append(bars_);
    // The family names in full, small, in the theme's second text colour:
    // cut to fit they would say nothing.
    families_axis->setTruncateLabels(false);
    QFont label_font = families_axis->labelsFont();
    label_font.setPointSize(8);
    families_axis->setLabelsFont(label_font);
    families_axis->setLabelsColor(QColor("#9E96D0"));
    // An axis has to be on the chart before the series can be attached to it.
    chart_->addAxis(families_axis, Qt::AlignLeft);
    series->attachAxis(families_axis);
    auto* files_axis = new QValueAxis;
    files_axis->setLabelFormat("%d");
    files_axis->setLabelsColor(QColor("#9E96D0"));
    chart_->addAxis(files_axis, Qt::AlignBottom);
    series->attachAxis(files_axis);
    // Whole files on the axis: a tick per file for a few, round steps for many.
    int most = 1;
    // The longest bar sets the range. Totals of 3 and 7 give 0 to 7 with 8 ticks, one per whole
    // file; the start value of 1 keeps the range from collapsing when there are no bars.
    for (const QList<int>& family : counts_) {
        int total = 0;
        for (const int count : family)
            total += count;
        most = std::max(most, total);
    }
    files_axis->setRange(0, most);
    if (most <= 10)
        files_axis->setTickCount(most + 1);
    else
        files_axis->applyNiceNumbers();
    lbl_total_->setText(total_text());
}

}  // namespace tavrel
