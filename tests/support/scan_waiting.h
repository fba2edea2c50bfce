#pragma once

// The window and the panel read files through the scan workers and never
// wait for them; a test lets the event loop run until the answers are shown,
// up to a bounded time.

#include "inspector/custom_tab_widget.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <gtest/gtest.h>

#include <functional>

namespace scan_waiting {

inline constexpr int SCAN_WAIT_MS = 60000;

// Runs the event loop until `done` holds or the deadline passes.
inline bool run_until(const std::function<bool()>& done, int milliseconds = SCAN_WAIT_MS)
{
    QDeadlineTimer deadline(milliseconds);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Asks the panel for a preview and waits until it is on its page.
inline void show_preview(tavrel::CustomTabWidget& tabs, const QString& path)
{
    tabs.render_universal_preview(path);
    EXPECT_TRUE(run_until([&] { return !tabs.preview_pending(); })) << "no preview for " << path.toStdString();
}

// Waits until every scan the window asked for is in and shown.
template <class Window>
void settle(const Window& window)
{
    EXPECT_TRUE(run_until([&] { return window.scans_settled(); })) << "the window's scans did not finish";
}

}  // namespace scan_waiting
