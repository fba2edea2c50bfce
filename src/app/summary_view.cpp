#include "app/summary_view.h"

#include "app/file_table_model.h"
#include "core/human_size.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QHorizontalStackedBarSeries>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QValueAxis>
#include <QVBoxLayout>

#include <algorithm>
#include <map>

namespace tavrel {
namespace {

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
    auto* all = new QPushButton("Show all formats");
    connect(all, &QPushButton::clicked, this, [this] { emit family_picked({}); });

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(lbl_total_, 1);
    bottom->addWidget(all);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_, 1);
    layout->addLayout(bottom);

    redraw_ = new QTimer(this);
    redraw_->setSingleShot(true);
    redraw_->setInterval(300);
    connect(redraw_, &QTimer::timeout, this, &SummaryView::refresh);
    connect(rows_, &FileTableModel::totals_changed, this, &SummaryView::schedule);
    refresh();
}

void SummaryView::schedule()
{
    if (!redraw_->isActive())
        redraw_->start();
}

QString SummaryView::total_text() const
{
    return QString("%1 scanned").arg(QString::fromStdString(human_size(rows_->scanned_bytes())));
}

void SummaryView::refresh()
{
    redraw_->stop();
    // Families in the order of their first file, counted per kind.
    std::map<std::string_view, std::size_t> slot;
    families_.clear();
    counts_.clear();
    for (int i = 0; i < rows_->rowCount(); ++i) {
        const FileRow& row = rows_->row(i);
        if (row.kind == VerdictKind::scanning)
            continue;
        auto [at, added] = slot.try_emplace(row.family, static_cast<std::size_t>(families_.size()));
        if (added) {
            families_ << QString::fromUtf8(row.family);
            counts_.append(QList<int>(static_cast<qsizetype>(std::size(KIND_BARS)), 0));
        }
        for (std::size_t k = 0; k < std::size(KIND_BARS); ++k)
            if (KIND_BARS[k].kind == row.kind)
                ++counts_[static_cast<qsizetype>(at->second)][static_cast<qsizetype>(k)];
    }

    chart_->removeAllSeries();
    for (QAbstractAxis* axis : chart_->axes())
        chart_->removeAxis(axis);
    auto* series = new QHorizontalStackedBarSeries;
    for (std::size_t k = 0; k < std::size(KIND_BARS); ++k) {
        auto* set = new QBarSet(KIND_BARS[k].name);
        set->setColor(QColor(KIND_BARS[k].colour));
        set->setBorderColor(QColor(KIND_BARS[k].colour));
        for (const QList<int>& family : counts_)
            *set << family[static_cast<qsizetype>(k)];
        connect(set, &QBarSet::clicked, this, [this](int index) {
            if (index >= 0 && index < families_.size())
                emit family_picked(families_[index]);
        });
        series->append(set);
    }
    chart_->addSeries(series);
    auto* families_axis = new QBarCategoryAxis;
    families_axis->append(families_);
    // The family names in full, small, in the theme's second text colour:
    // cut to fit they would say nothing.
    families_axis->setTruncateLabels(false);
    QFont label_font = families_axis->labelsFont();
    label_font.setPointSize(8);
    families_axis->setLabelsFont(label_font);
    families_axis->setLabelsColor(QColor("#9E96D0"));
    chart_->addAxis(families_axis, Qt::AlignLeft);
    series->attachAxis(families_axis);
    auto* files_axis = new QValueAxis;
    files_axis->setLabelFormat("%d");
    files_axis->setLabelsColor(QColor("#9E96D0"));
    chart_->addAxis(files_axis, Qt::AlignBottom);
    series->attachAxis(files_axis);
    // Whole files on the axis: a tick per file for a few, round steps for many.
    int most = 1;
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
