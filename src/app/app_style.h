#pragma once

#include <string>

class QApplication;

namespace tavrel {

// The one style sheet of the application: the dark look, every colour taken
// from the palette. Set on the application object before any window exists.
extern const std::string APPLICATION_STYLE;

// Rules that finish the dark look where the sheet above leaves Qt's light
// defaults: scroll bars, the table's corner button, empty header space, the
// splitter handle's width, menus, the status bar and the dialogs' fields.
extern const std::string THEME_COMPLETION_STYLE;

// Fusion with a dark palette built from the same colours, so that widgets no
// rule reaches (the file dialogs' views, message boxes) draw light text on a
// dark ground instead of the light sheet text on Qt's white; then both sheets.
void apply_application_theme(QApplication& app);

}  // namespace tavrel
