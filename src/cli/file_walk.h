#pragma once

#include <string>
#include <vector>

namespace tavrel {

// The FILEs of a recursive run: each argument that is a folder (a symbolic
// link named on the command line is followed, as the user named it) gives
// the entries under it, depth first, each folder's entries sorted by the
// bytes of their names; every other argument stands for itself. Inside the
// walk symbolic links are listed, never followed, and special files are
// listed, never opened. A folder that cannot be read is listed itself, so
// it gets a report instead of vanishing.
struct WalkedFile {
    std::string path;
    // Found inside a folder, not named: a link stands for itself.
    bool walked = false;
};
std::vector<WalkedFile> walk_files(const std::vector<std::string>& arguments);

}  // namespace tavrel
