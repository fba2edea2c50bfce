#pragma once

#include <QWidget>

class QLabel;
class QTimer;

class QBarCategoryAxis;
class QChart;
class QChartView;
class QHorizontalStackedBarSeries;
class QValueAxis;

namespace tavrel {

class FileTableModel;

// The batch at a glance: for each format family a bar of its files stacked
// by verdict, and the bytes scanned. A click on a bar shows only that
// family's files in the list. Follows the list as results come in, redrawn
// at most a few times a second.
class SummaryView : public QWidget {
    Q_OBJECT

public:
    explicit SummaryView(FileTableModel* rows, QWidget* parent = nullptr);

    // The families on the bars, top to bottom, and their counts per verdict
    // kind (healthy, warning, damaged, failed, not checked), as drawn.
    QStringList families() const { return families_; }
    QList<QList<int>> counts() const { return counts_; }
    QString total_text() const;
    // Redraws now rather than at the next tick.
    void refresh();

signals:
    // A bar was clicked: the empty text means every family.
    void family_picked(const QString& family);

private:
    void schedule();

    FileTableModel* rows_;
    QChart* chart_ = nullptr;
    QChartView* view_ = nullptr;
    QLabel* lbl_total_ = nullptr;
    QTimer* redraw_ = nullptr;
    QStringList families_;
    QList<QList<int>> counts_;
};

}  // namespace tavrel
