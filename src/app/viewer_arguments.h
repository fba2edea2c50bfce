#pragma once

#include <QStringList>

#include <vector>

namespace tavrel {

// The viewer's command line split in two: what Qt may read (everything before
// a "--", which Qt then thins out to the arguments it does not know), and the
// names after the "--", which are file names whatever they look like.
struct ViewerArguments {
    std::vector<char*> qt_argv;  // null-terminated, pointing into the given argv
    int qt_argc = 0;
    QStringList after_separator;
};
ViewerArguments split_viewer_arguments(int argc, char** argv);

// The files named: what Qt left of its arguments (without the program's own
// name), then the names after "--". The first argument left that looks like
// an option is returned in `unknown_option`; the viewer refuses to start.
QStringList viewer_files(const QStringList& left_by_qt, const QStringList& after_separator,
                         QString& unknown_option);

}  // namespace tavrel
