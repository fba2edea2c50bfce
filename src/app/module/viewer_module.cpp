// The viewer's program module. The launcher checks the components first and
// loads this only then, so nothing here runs before every library is present.

#include "app/app_style.h"
#include "app/main_window.h"
#include "core/availability.h"

#include <QApplication>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <string_view>
#include <vector>

extern "C" __attribute__((visibility("default"))) int tavrel_viewer_main(int argc, char** argv,
                                                                          bool has_docx,
                                                                          bool has_toml)
{
    const tavrel::Availability flags{has_docx, has_toml};
    // Qt takes its own options out of what it is given; everything after a
    // "--" is a file name and never reaches it. (--help and --version were
    // answered by the launcher.)
    int qt_argc = argc;
    QStringList after_separator;
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--") {
            qt_argc = i;
            for (int j = i + 1; j < argc; ++j)
                after_separator << QString::fromLocal8Bit(argv[j]);
            break;
        }
    }
    std::vector<char*> qt_argv(argv, argv + qt_argc);
    qt_argv.push_back(nullptr);
    QApplication app(qt_argc, qt_argv.data());
    QStringList files = QApplication::arguments().mid(1);
    for (const QString& file : files) {
        if (file.startsWith('-') && file.size() > 1) {
            std::fprintf(stderr, "tavrel-viewer: unknown option %s\n"
                                 "Try 'tavrel-viewer --help'.\n",
                         file.toLocal8Bit().constData());
            return 2;
        }
    }
    files << after_separator;

    tavrel::apply_application_theme(app);
    tavrel::CustomMainWindow window(flags);
    window.show();
    if (!files.isEmpty())
        window.ingest_arguments(files);
    return app.exec();
}
