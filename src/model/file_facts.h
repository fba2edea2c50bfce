#pragma once

#include "core/tag_map.h"

#include <ctime>
#include <string>
#include <sys/stat.h>

namespace tavrel {

// The ten-character mode string of `ls -l`: "-rw-r--r--", "drwxrwxrwt".
std::string mode_string(mode_t mode);

// Local date-time "%Y:%m:%d %H:%M:%S" with the fraction dropped. Throws when
// the local-time conversion rejects the timestamp.
std::string local_date_time(std::time_t seconds);

// Writes the six File entries from one status reading.
void write_file_group(const std::string& path, const struct stat& status, TagMap& tags);

}  // namespace tavrel
