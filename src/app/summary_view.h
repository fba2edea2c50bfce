#pragma once

#include "core/evidence_level.h"

#include <QWidget>

#include <cstdint>
#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;
class QTimer;

class QBarCategoryAxis;
class QChart;
class QChartView;
class QHorizontalStackedBarSeries;
class QValueAxis;

namespace tavrel {

class FileTableModel;

// The batch at a glance: for each format family, or for each evidence level,
// a bar of its files stacked by verdict, and the bytes scanned. A click on a
// bar shows only that family's or that level's files in the list. Follows
// the list as results come in, redrawn at most a few times a second.
class SummaryView : public QWidget {
    Q_OBJECT

public:
    explicit SummaryView(FileTableModel* rows, QWidget* parent = nullptr);

    // What the bars stand for, in the order of `cmb_grouping`.
    enum class Grouping { by_format, by_evidence };
    void set_grouping(Grouping grouping);

    // The names on the bars, top to bottom (the families, or the evidence
    // levels strongest first), and their counts per verdict kind (healthy,
    // warning, damaged, failed, not checked), as drawn.
    QStringList bars() const { return bars_; }
    QList<QList<int>> counts() const { return counts_; }
    QString total_text() const;
    // Redraws now rather than at the next tick.
    void refresh();

    QComboBox* cmb_grouping = nullptr;  // "By format", "By evidence"

signals:
    // A bar was clicked: the empty text means every family.
    void family_picked(const QString& family);
    // A bar of a level was clicked, or every level asked for (none).
    void evidence_picked(std::optional<EvidenceLevel> level);

private:
    void schedule();

    FileTableModel* rows_;
    QChart* chart_ = nullptr;
    QChartView* view_ = nullptr;
    QLabel* lbl_total_ = nullptr;
    QPushButton* btn_all_ = nullptr;
    Grouping grouping_ = Grouping::by_format;
    // By evidence: each bar's level, as the rows keep it.
    std::vector<std::uint8_t> bar_levels_;
    QTimer* redraw_ = nullptr;
    QStringList bars_;
    QList<QList<int>> counts_;
};

}  // namespace tavrel
