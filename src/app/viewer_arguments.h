#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tavrel {

// The viewer's command line split in two: what Qt may read (everything before
// a "--", which Qt then thins out to the arguments it does not know), and the
// names after the "--", which are file names whatever they look like. Names
// stay in the bytes they were given: a file name need not be UTF-8.
struct ViewerArguments {
    std::vector<char*> qt_argv;  // null-terminated, pointing into the given argv
    int qt_argc = 0;
    std::vector<std::string> after_separator;
};
ViewerArguments split_viewer_arguments(int argc, char** argv);

// Takes every `name` (the viewer's own switch, "--no-catalog") out of what
// Qt would see; whether there was one. Names after the "--" are files.
bool take_viewer_switch(ViewerArguments& arguments, std::string_view name);

// The first argument before the "--" that looks like an option and is none
// of Qt's own, or nothing. Asked before the application object exists, so
// that a wrong option is answered with the usage even where no display can
// be opened.
std::string_view unknown_viewer_option(int qt_argc, char** qt_argv);

// The files named: what Qt left of its arguments (without the program's own
// name), then the names after "--". The first argument left that looks like
// an option is returned in `unknown_option`; the viewer refuses to start.
std::vector<std::string> viewer_files(const std::vector<std::string>& left_by_qt,
                                      const std::vector<std::string>& after_separator,
                                      std::string& unknown_option);

}  // namespace tavrel
