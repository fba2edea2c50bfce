/*
 * Sorts the command line into what Qt may see and what are file names, in steps around the
 * creation of the application object. The arguments are first split at "--", then the viewer's own
 * switches are taken out, and the rest is checked against the options Qt knows. Once Qt has
 * removed its own, the remainder is joined with the names from behind the separator.
 */
#include "app/viewer_arguments.h"

#include <algorithm>
#include <array>

namespace tavrel {
namespace {

// The options Qt's application objects take from the command line, as Qt
// 6.4 reads them (QGuiApplication, QApplication, the xcb platform), without
// their leading dash. The first group takes a value, as the next argument
// or after "=".
constexpr std::array<std::string_view, 15> QT_OPTIONS_WITH_VALUE = {
    "platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry", "geometry",
    "qwindowicon", "icon", "qwindowtitle", "title", "display", "name", "session", "style",
    "stylesheet"};
constexpr std::array<std::string_view, 7> QT_FLAGS = {"reverse", "widgetcount", "nograb", "dograb",
                                                      "sync", "testability", "qmljsdebugger"};

}  // namespace

ViewerArguments split_viewer_arguments(int argc, char** argv)
{
    ViewerArguments split;
    // Without a separator Qt gets the whole vector. For "viewer -style fusion -- -a.csv" the count
    // becomes 3 and "-a.csv" goes to the file names.
    split.qt_argc = argc;
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--") {
            split.qt_argc = i;
            for (int j = i + 1; j < argc; ++j)
                split.after_separator.emplace_back(argv[j]);
            break;
        }
    }
    // Only the pointers are copied, so the strings of argv must outlive the result. The closing
    // null is not part of the count.
    split.qt_argv.assign(argv, argv + split.qt_argc);
    split.qt_argv.push_back(nullptr);
    return split;
}

bool take_viewer_switch(ViewerArguments& arguments, std::string_view name)
{
    // qt_argv ends in a null pointer, which stays.
    const auto end = arguments.qt_argv.begin() + arguments.qt_argc;
    // Starts behind the program name, or at the end when there are no arguments at all. Every
    // occurrence of the switch is removed, not just the first.
    const auto kept = std::remove_if(arguments.qt_argv.begin() + std::min(1, arguments.qt_argc), end,
                                     [name](const char* arg) { return std::string_view(arg) == name; });
    // Counted before the erase, which invalidates both iterators.
    const auto taken = static_cast<int>(end - kept);
    arguments.qt_argv.erase(kept, end);
    arguments.qt_argc -= taken;
    return taken > 0;
}

std::string_view unknown_viewer_option(int qt_argc, char** qt_argv)
{
    for (int i = 1; i < qt_argc; ++i) {
        std::string_view arg = qt_argv[i];
        // A lone "-" and an empty argument pass as file names.
        if (arg.size() < 2 || arg[0] != '-')
            continue;
        // Qt reads "--style" as "-style".
        std::string_view name = arg.substr(arg.starts_with("--") ? 2 : 1);
        // "--style=fusion" is looked up as "style"; without "=" the position is npos and the name
        // stays whole.
        const std::size_t equals = name.find('=');
        const bool has_value = equals != std::string_view::npos;
        name = name.substr(0, equals);
        if (std::find(QT_OPTIONS_WITH_VALUE.begin(), QT_OPTIONS_WITH_VALUE.end(), name) != QT_OPTIONS_WITH_VALUE.end()) {
            if (!has_value)
                ++i;  // its value, whatever it looks like
            continue;
        }
        if (std::find(QT_FLAGS.begin(), QT_FLAGS.end(), name) != QT_FLAGS.end())
            continue;
        // The view points into the caller's argument, dashes and value included, and is valid only
        // as long as that is.
        return arg;
    }
    return {};
}

std::vector<std::string> viewer_files(const std::vector<std::string>& left_by_qt,
                                      const std::vector<std::string>& after_separator,
                                      std::string& unknown_option)
{
    unknown_option.clear();
    for (const std::string& argument : left_by_qt) {
        // Catches options that Qt left behind; the first one found refuses the whole list.
        if (argument.size() > 1 && argument.front() == '-') {
            unknown_option = argument;
            return {};
        }
    }
    // Names from behind the separator come last and are not checked, so they may begin with a
    // dash.
    std::vector<std::string> files = left_by_qt;
    files.insert(files.end(), after_separator.begin(), after_separator.end());
    return files;
}

}  // namespace tavrel
