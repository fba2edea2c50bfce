#include "app/viewer_arguments.h"

#include <string_view>

namespace tavrel {

ViewerArguments split_viewer_arguments(int argc, char** argv)
{
    ViewerArguments split;
    split.qt_argc = argc;
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--") {
            split.qt_argc = i;
            for (int j = i + 1; j < argc; ++j)
                split.after_separator << QString::fromLocal8Bit(argv[j]);
            break;
        }
    }
    split.qt_argv.assign(argv, argv + split.qt_argc);
    split.qt_argv.push_back(nullptr);
    return split;
}

QStringList viewer_files(const QStringList& left_by_qt, const QStringList& after_separator,
                         QString& unknown_option)
{
    unknown_option.clear();
    for (const QString& argument : left_by_qt) {
        if (argument.size() > 1 && argument.startsWith('-')) {
            unknown_option = argument;
            return {};
        }
    }
    return left_by_qt + after_separator;
}

}  // namespace tavrel
