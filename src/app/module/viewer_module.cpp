// The viewer's program module. The launcher checks the components first and
// loads this only then, so nothing here runs before every library is present.

#include "app/app_style.h"
#include "app/main_window.h"
#include "core/availability.h"

#include <QApplication>
#include <QString>

extern "C" __attribute__((visibility("default"))) int tavrel_viewer_main(int argc, char** argv,
                                                                          bool has_docx,
                                                                          bool has_toml)
{
    const tavrel::Availability flags{has_docx, has_toml};
    // The arguments belong to Qt: the viewer has no options of its own.
    QApplication app(argc, argv);
    app.setStyleSheet(QString::fromStdString(tavrel::APPLICATION_STYLE));
    tavrel::CustomMainWindow window(flags);
    window.show();
    return app.exec();
}
