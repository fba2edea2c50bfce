#pragma once

namespace tavrel {

// Qt's font code warns on the console for every font it finds lacking
// ("OpenType support missing for ...", dozens on a desktop with many
// fonts); the window's console stays quiet. A user's own logging rules
// (QT_LOGGING_RULES, QT_LOGGING_CONF) are left in force.
void quiet_font_logging();

}  // namespace tavrel
