#pragma once

#include <string>

namespace tavrel {

// Whether the file holds a program whatever its name says: an ELF, PE or
// Mach-O executable or library by its first bytes, or a script with a "#!"
// line that its mode lets run. Reads at most the first few kilobytes of a
// regular file; anything that cannot be read is no program.
bool is_executable_content(const std::string& path);

}  // namespace tavrel
