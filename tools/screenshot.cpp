// Shows the window with the given files imported, waits until it is painted
// on the display, and saves what the display shows of it as a PNG. This is how
// the README's picture is made; the viewer itself takes no file arguments.
//
//   xvfb-run -s "-screen 0 1600x1000x24" tavrel-screenshot OUT.png [--tab N] FILE...

#include "app/app_style.h"
#include "app/main_window.h"
#include "inspector/custom_tab_widget.h"

#include <QApplication>
#include <QFileInfo>
#include <QPixmap>
#include <QScreen>
#include <QStringList>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: tavrel-screenshot OUT.png [--tab N] FILE...\n");
        return 2;
    }
    QStringList rest = args.mid(2);
    int tab = 0;
    if (rest.size() >= 2 && rest[0] == "--tab") {
        tab = rest[1].toInt();
        rest = rest.mid(2);
    }
    QStringList files;
    for (const QString& file : rest)
        files << QFileInfo(file).absoluteFilePath();

    tavrel::apply_application_theme(app);
    tavrel::CustomMainWindow window;
    window.move(0, 0);
    window.show();
    window.ingest_files(files);
    window.tabs->setCurrentIndex(tab);

    int status = 1;
    QTimer::singleShot(1500, &app, [&] {
        const QPixmap shot = window.screen()->grabWindow(window.winId());
        if (shot.save(args[1], "PNG"))
            status = 0;
        else
            std::fprintf(stderr, "tavrel-screenshot: cannot write %s\n", qPrintable(args[1]));
        app.quit();
    });
    app.exec();
    return status;
}
