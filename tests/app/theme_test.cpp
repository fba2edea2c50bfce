// The finished dark look: dialogs readable, scroll bars, the table corner and
// empty header space dark, the splitter handle wide enough, and a list that
// stays usable in a small window.

#include "app/app_style.h"
#include "app/file_table.h"
#include "app/elided_label.h"
#include "app/main_window.h"
#include "core/palette.h"
#include "inspector/custom_tab_widget.h"
#include "support/scan_waiting.h"
#include "support/temp_dir.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileDialog>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPalette>
#include <QScrollBar>
#include <QSplitter>
#include <QStyle>
#include <QStyleFactory>
#include <QTableWidget>
#include <QTreeView>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

namespace {

bool wait_for(const std::function<bool()>& done, int milliseconds = 10000)
{
    return scan_waiting::run_until(done, milliseconds);
}

// Relative luminance and contrast ratio as the accessibility guidelines
// define them.
double luminance(const QColor& colour)
{
    const auto channel = [](double c) {
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) +
           0.0722 * channel(colour.blueF());
}

double contrast(const QColor& a, const QColor& b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// In a patch of rendered text: the background is the most frequent colour,
// the text the pixel that differs from it most. Returns their contrast.
double text_contrast(const QImage& image, const QRect& patch, QColor* background_out = nullptr)
{
    std::map<QRgb, int> counts;
    const QRect area = patch.intersected(image.rect());
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[image.pixel(x, y)];
    if (counts.empty())
        return 0;
    const QColor background(
        std::max_element(counts.begin(), counts.end(),
                         [](const auto& a, const auto& b) { return a.second < b.second; })
            ->first);
    double best = 1;
    for (const auto& [rgb, count] : counts)
        best = std::max(best, contrast(QColor(rgb), background));
    if (background_out)
        *background_out = background;
    return best;
}

// The application's look for one test, put back afterwards so the other
// tests of this program see Qt's defaults.
class Themed : public ::testing::Test {
protected:
    void SetUp() override
    {
        style_name_ = QApplication::style()->name();
        palette_ = QApplication::palette();
        sheet_ = qApp->styleSheet();
        tavrel::apply_application_theme(*qApp);
    }
    void TearDown() override
    {
        qApp->setStyleSheet(sheet_);
        QApplication::setPalette(palette_);
        QApplication::setStyle(QStyleFactory::create(style_name_));
    }

private:
    QString style_name_;
    QPalette palette_;
    QString sheet_;
};

QRect in_window(QWidget* widget, QWidget* window, const QRect& rect)
{
    return QRect(widget->mapTo(window, rect.topLeft()), rect.size());
}

TEST_F(Themed, ImportDialogTextIsReadableOnItsBackground)
{
    TempDir dir;
    for (const char* name : {"holiday photo.jpg", "report.pdf", "notes.txt"})
        dir.write(name, "x");
    QFileDialog dialog(nullptr, "Select Files for Inspection", QString::fromStdString(dir.root()),
                       "All Files (*.*)");
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.resize(800, 500);
    dialog.show();
    auto* list = dialog.findChild<QListView*>("listView");
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(wait_for([&] { return list->model()->rowCount(list->rootIndex()) == 3; }));
    auto* name_field = dialog.findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(name_field, nullptr);
    name_field->setText("holiday photo.jpg");
    QCoreApplication::processEvents();
    const QImage shot = dialog.grab().toImage();

    int labels = 0;
    for (QLabel* label : dialog.findChildren<QLabel*>()) {
        if (!label->isVisible() || label->text().isEmpty())
            continue;
        ++labels;
        SCOPED_TRACE(label->text().toStdString());
        EXPECT_GE(text_contrast(shot, in_window(label, &dialog, label->rect())), 4.5);
    }
    EXPECT_GE(labels, 2);  // "File name:", "Files of type:" and the folder caption

    EXPECT_GE(text_contrast(shot, in_window(name_field, &dialog, name_field->rect().adjusted(4, 4, -4, -4))),
              4.5);

    // The names in the folder view, right of their icons.
    QAbstractItemView* view = list->isVisible() ? static_cast<QAbstractItemView*>(list)
                                                : dialog.findChild<QTreeView*>("treeView");
    ASSERT_NE(view, nullptr);
    const QModelIndex first = view->model()->index(0, 0, view->rootIndex());
    QRect name_rect = view->visualRect(first);
    name_rect.setLeft(name_rect.left() + view->iconSize().width() + 8);
    name_rect.setWidth(60);
    QColor view_background;
    EXPECT_GE(text_contrast(shot, in_window(view->viewport(), &dialog, name_rect), &view_background),
              4.5);
    // Dark like the rest of the program.
    EXPECT_LT(luminance(view_background), 0.05) << view_background.name().toStdString();
}

TEST_F(Themed, ScrollBarsTableCornerAndEmptyHeaderSpaceAreDark)
{
    QTableWidget table(60, 2);
    table.resize(400, 220);
    table.show();
    QCoreApplication::processEvents();
    const QImage shot = table.grab().toImage();

    // The corner button, top left, between the two headers.
    const QPoint corner(table.verticalHeader()->width() / 2 + 1, table.horizontalHeader()->height() / 2 + 1);
    EXPECT_EQ(shot.pixelColor(corner), QColor(QString::fromLatin1(tavrel::C.bg4.data(), 7)));

    // Header space right of the last column.
    QHeaderView* header = table.horizontalHeader();
    const int beyond = header->sectionViewportPosition(1) + header->sectionSize(1) + 20;
    ASSERT_LT(beyond, header->width());
    const QPoint empty_header(header->mapTo(&table, QPoint(beyond, header->height() / 2)));
    EXPECT_EQ(shot.pixelColor(empty_header), QColor(QString::fromLatin1(tavrel::C.bg4.data(), 7)));

    // Every pixel of the vertical scroll bar is dark: groove and handle.
    QScrollBar* bar = table.verticalScrollBar();
    ASSERT_TRUE(bar->isVisible());
    const QRect bar_rect(bar->mapTo(&table, QPoint(0, 0)), bar->size());
    double brightest = 0;
    for (int y = bar_rect.top(); y <= bar_rect.bottom(); ++y)
        for (int x = bar_rect.left(); x <= bar_rect.right(); ++x)
            brightest = std::max(brightest, luminance(shot.pixelColor(x, y)));
    EXPECT_LT(brightest, 0.15);  // Qt's own light bar is above 0.6
}

TEST_F(Themed, SmallWindowKeepsAUsableListWithNamesElidedInTheMiddle)
{
    TempDir dir;
    const std::string name = "a-very-long-file-name-from-a-camera-import-of-last-summer-in-the-mountains-"
                             "near-the-lake-with-the-whole-family-and-the-neighbours_0001.jpg";
    tavrel::MainWindow window;
    window.resize(1024, 700);
    window.show();
    window.ingest_files({QString::fromStdString(dir.write(name, "x"))});
    scan_waiting::settle(window);
    QCoreApplication::processEvents();

    auto* splitter = window.centralWidget()->findChild<QSplitter*>();
    ASSERT_NE(splitter, nullptr);
    EXPECT_GE(splitter->handle(1)->width(), 8);
    EXPECT_GE(splitter->widget(0)->width(), 220);
    EXPECT_LE(window.width(), 1024);

    // The row fits the list's width, so its name is cut with "…" inside.
    auto* list = window.file_list;
    EXPECT_EQ(list->textElideMode(), Qt::ElideMiddle);
    const QRect row = list->visualRect(list->model()->index(0, 0));
    EXPECT_LE(row.right(), list->viewport()->width());
    EXPECT_GT(list->fontMetrics().horizontalAdvance(list->row_text(0)), row.width());

    // The status bar's path is cut in the middle too, and read whole in its
    // tooltip.
    const tavrel::ElidedLabel* path = window.lbl_current_path;
    ASSERT_GT(path->fontMetrics().horizontalAdvance(path->text()), path->width());
    const QString shown = path->shown_text();
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith("0001.jpg")) << shown.toStdString();
    EXPECT_LE(path->fontMetrics().horizontalAdvance(shown), path->width());
    EXPECT_TRUE(path->toolTip().contains(QString::fromStdString(name)));
}

}  // namespace
