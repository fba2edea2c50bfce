// The viewer's program module. The launcher checks the components first and
// loads this only then, so nothing here runs before every library is present.

#include "app/app_style.h"
#include "app/main_window.h"
#include "app/viewer_arguments.h"
#include "catalog/catalog.h"
#include "core/availability.h"

#include <QApplication>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

QtMessageHandler previous_handler = nullptr;

// Started as root outside a desktop session, Qt complains that
// XDG_RUNTIME_DIR is not set and goes on with a folder of its own; the
// viewer's console output is fixed, so that note is dropped.
void startup_message_handler(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    const bool default_category =
        context.category == nullptr || std::strcmp(context.category, "default") == 0;
    if (type == QtWarningMsg && default_category && text.startsWith("QStandardPaths: "))
        return;
    previous_handler(type, context, text);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int tavrel_viewer_main(int argc, char** argv,
                                                                          bool has_docx,
                                                                          bool has_toml)
{
    const tavrel::Availability flags{has_docx, has_toml};
    // Qt takes its own options out of what it is given; everything after a
    // "--" is a file name and never reaches it. (--help and --version were
    // answered by the launcher.)
    tavrel::ViewerArguments arguments = tavrel::split_viewer_arguments(argc, argv);
    // This run keeps no catalog; the setting stays as it is.
    const bool no_catalog = tavrel::take_viewer_switch(arguments, "--no-catalog");
    const auto refuse = [](std::string_view option) {
        std::fprintf(stderr, "tavrel-viewer: unknown option %.*s\nTry 'tavrel-viewer --help'.\n",
                     static_cast<int>(option.size()), option.data());
        return 2;
    };
    // Before the application object: without a display it would end the
    // process before the option could be answered.
    if (const std::string_view unknown = tavrel::unknown_viewer_option(arguments.qt_argc, arguments.qt_argv.data());
        !unknown.empty())
        return refuse(unknown);
    if (!qEnvironmentVariableIsSet("QT_LOGGING_RULES") && !qEnvironmentVariableIsSet("QT_LOGGING_CONF"))
        previous_handler = qInstallMessageHandler(startup_message_handler);
    QApplication app(arguments.qt_argc, arguments.qt_argv.data());
    QApplication::setOrganizationName("tavrel");
    QApplication::setApplicationName("tavrel-viewer");
    // Qt took its own options out of the argument vector; what is left are
    // file names, in the bytes they were given.
    std::vector<std::string> left_by_qt;
    for (int i = 1; i < arguments.qt_argc && arguments.qt_argv[static_cast<std::size_t>(i)] != nullptr; ++i)
        left_by_qt.emplace_back(arguments.qt_argv[static_cast<std::size_t>(i)]);
    std::string unknown_option;
    const std::vector<std::string> files =
        tavrel::viewer_files(left_by_qt, arguments.after_separator, unknown_option);
    if (!unknown_option.empty())
        return refuse(unknown_option);

    tavrel::apply_application_theme(app);
    tavrel::MainWindow window(flags, {}, no_catalog ? std::string() : tavrel::window_catalog_path().value_or(""));
    window.show();
    if (!files.empty())
        window.ingest_arguments(files);
    return app.exec();
}
