// tavrel-inspect: the window's engines without the window, one JSON line per
// file on standard output, for scripts, tests and benchmarks.

#include "core/report_line.h"
#include "engine/engine.h"
#include "integrity/integrity.h"
#include "preview/preview_json.h"
#include "preview/preview_plan.h"

#include <QGuiApplication>

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view USAGE =
    "usage: tavrel-inspect [--preview] FILE...\n"
    "  --preview  add what the live preview would show of each FILE\n";

int usage_error(std::string_view problem)
{
    std::fprintf(stderr, "tavrel-inspect: %.*s\n%.*s", static_cast<int>(problem.size()),
                 problem.data(), static_cast<int>(USAGE.size()), USAGE.data());
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> files;
    bool options_done = false;
    bool preview = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (!options_done && arg == "--") {
            options_done = true;
        } else if (!options_done && arg == "--preview") {
            preview = true;
        } else if (!options_done && arg.size() > 1 && arg[0] == '-') {
            return usage_error("unknown option " + std::string(arg));
        } else {
            files.emplace_back(arg);
        }
    }
    if (files.empty())
        return usage_error("no FILE given");

    // Rendering an SVG for its size needs fonts, hence a GUI application; the
    // offscreen platform needs no display.
    std::unique_ptr<QGuiApplication> gui;
    int gui_argc = 3;
    char gui_arg0[] = "tavrel-inspect", gui_arg1[] = "-platform", gui_arg2[] = "offscreen";
    char* gui_argv[] = {gui_arg0, gui_arg1, gui_arg2, nullptr};
    if (preview) {
        // The output is fixed: Qt's own diagnostics (image decoder warnings,
        // the platform's complaints about the session) have no place in it.
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
        gui = std::make_unique<QGuiApplication>(gui_argc, gui_argv);
    }

    const tavrel::Availability flags{};  // both readers are linked in
    std::string line;
    for (const std::string& file : files) {
        line.clear();
        // One reading context for the file: the three engines share what
        // one of them has already parsed.
        tavrel::FileContext context(file);
        const tavrel::TagMap metadata = tavrel::run_ultra_engine(context, flags);
        const tavrel::TagMap integrity = tavrel::run_integrity_engine(context, flags);
        std::string preview_member;
        if (preview) {
            preview_member = ",\"preview\":";
            tavrel::append_preview_json(preview_member, tavrel::plan_preview(context, flags));
        }
        tavrel::append_report_line(line, file, metadata, integrity, preview_member);
        std::fwrite(line.data(), 1, line.size(), stdout);
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
