// Shows the window with the given files imported, waits until it is painted
// on the display, and saves what the display shows of it as a PNG. This is how
// the README's pictures are made.
//
//   xvfb-run -s "-screen 0 1600x1000x24" tavrel-screenshot OUT.png [OPTION...] FILE...
//     --tab N      show tab N of the inspector
//     --row N      select row N of the list
//     --size WxH   resize the window first
//     --dialog     picture the import dialog, opened over the window, instead
//     --early MS   take the picture MS ms after start, scans finished or not
//                  (the tabs' scanning state); otherwise once they are in
//     --verdict N  choose entry N of the list's verdict filter
//     --filter T   type T into the list's name filter

#include "app/app_style.h"
#include "app/file_table.h"
#include "app/main_window.h"
#include "inspector/custom_tab_widget.h"

#include <QApplication>
#include <QFileDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QScreen>
#include <QStringList>
#include <QTimer>

#include <cstdio>
#include <memory>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: tavrel-screenshot OUT.png [--tab N] [--row N] [--size WxH] "
                             "[--dialog] FILE...\n");
        return 2;
    }
    QStringList rest = args.mid(2);
    int tab = 0;
    int row = -1;
    QSize size(1350, 850);
    bool dialog_shot = false;
    int early_ms = -1;
    int verdict = 0;
    QString name_filter;
    while (!rest.isEmpty() && rest[0].startsWith("--")) {
        const QString option = rest.takeFirst();
        if (option == "--dialog") {
            dialog_shot = true;
        } else if (!rest.isEmpty() && option == "--tab") {
            tab = rest.takeFirst().toInt();
        } else if (!rest.isEmpty() && option == "--early") {
            early_ms = rest.takeFirst().toInt();
        } else if (!rest.isEmpty() && option == "--verdict") {
            verdict = rest.takeFirst().toInt();
        } else if (!rest.isEmpty() && option == "--filter") {
            name_filter = rest.takeFirst();
        } else if (!rest.isEmpty() && option == "--row") {
            row = rest.takeFirst().toInt();
        } else if (!rest.isEmpty() && option == "--size") {
            const QStringList sides = rest.takeFirst().split('x');
            if (sides.size() == 2)
                size = QSize(sides[0].toInt(), sides[1].toInt());
        } else {
            std::fprintf(stderr, "tavrel-screenshot: unknown option %s\n", qPrintable(option));
            return 2;
        }
    }
    QStringList files;
    for (const QString& file : rest)
        files << QFileInfo(file).absoluteFilePath();

    tavrel::apply_application_theme(app);
    // This program is built in tools/, the scan worker in bin/.
    tavrel::ScanOptions scans;
    const QString worker = QDir(QCoreApplication::applicationDirPath()).filePath("../bin/tavrel-scan-worker");
    if (QFileInfo::exists(worker))
        scans.worker_path = QFile::encodeName(worker).toStdString();
    tavrel::MainWindow window({}, scans);
    window.move(0, 0);
    window.resize(size);
    window.show();
    window.ingest_files(files);
    if (row >= 0)
        window.file_list->setCurrentRow(row);
    window.tabs->setCurrentIndex(tab);
    window.set_verdict_filter(verdict);
    if (!name_filter.isEmpty())
        window.txt_name_filter->setText(name_filter);

    // The dialog the import button opens, with the folder of the first file.
    std::unique_ptr<QFileDialog> dialog;
    if (dialog_shot) {
        dialog = std::make_unique<QFileDialog>(&window, "Select Files for Inspection",
                                               files.isEmpty() ? QString() : QFileInfo(files[0]).path(),
                                               tavrel::IMPORT_FILE_FILTER);
        dialog->setFileMode(QFileDialog::ExistingFiles);
        dialog->setOption(QFileDialog::DontUseNativeDialog);
        dialog->resize(820, 520);
        dialog->show();
        if (!files.isEmpty())
            dialog->selectFile(QFileInfo(files[0]).fileName());
    }

    int status = 1;
    QTimer shoot;
    shoot.setInterval(100);
    QObject::connect(&shoot, &QTimer::timeout, &app, [&] {
        if (early_ms < 0 && !window.scans_settled())
            return;
        shoot.stop();
        QWidget* subject = dialog ? static_cast<QWidget*>(dialog.get()) : &window;
        const QPixmap shot = subject->screen()->grabWindow(subject->winId());
        if (shot.save(args[1], "PNG"))
            status = 0;
        else
            std::fprintf(stderr, "tavrel-screenshot: cannot write %s\n", qPrintable(args[1]));
        app.quit();
    });
    QTimer::singleShot(early_ms >= 0 ? early_ms : 1500, &shoot, qOverload<>(&QTimer::start));
    app.exec();
    return status;
}
