/*
 * Checks an existing output line by line against the paths of `source` and returns its descriptor
 * placed at the end. Both move along together, so `source` next gives the first path without a
 * line. Content is cut only after every whole line has matched.
 */
#include "cli/resume.h"

#include "cli/delimited_reader.h"
#include "cli/report_lines.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace tavrel {

ResumedOutput resume_output(const std::string& path, PathSource& source)
{
    ResumedOutput out;
    out.fd.reset(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666));
    if (!out.fd)
        throw std::runtime_error("cannot open " + path + ": " + std::strerror(errno));
    DelimitedReader lines(out.fd.get(), path, '\n', MAX_REPORT_LINE);
    std::string_view line;
    std::string next_path;
    while (lines.next(line)) {
        const std::string where = path + " line " + std::to_string(out.done + 1);
        const auto file = report_line_file(line);
        if (!file)
            throw std::runtime_error(where + " is no report line; not resuming");
        if (!source.next(next_path))
            throw std::runtime_error(where + " is for " + std::string(*file) +
                                     ", past the end of this list: it was written from another list");
        if (*file != file_member_text(next_path))
            throw std::runtime_error(where + " is for " + std::string(*file) + ", not for " +
                                     file_member_text(next_path) + ": it was written from another list");
        ++out.done;
    }
    // With 80 bytes of whole lines and 20 bytes after the last newline, `dropped` is 20 and the
    // file is cut to 80.
    out.dropped = lines.tail().size();
    if (out.dropped > 0 && ::ftruncate(out.fd.get(), static_cast<off_t>(lines.offset())) != 0)
        throw std::runtime_error("cannot cut the torn last line of " + path + ": " + std::strerror(errno));
    // ftruncate does not move the file position, and writing from beyond the new end would leave a
    // gap of zero bytes.
    if (::lseek(out.fd.get(), 0, SEEK_END) < 0)
        throw std::runtime_error("cannot append to " + path + ": " + std::strerror(errno));
    return out;
}

}  // namespace tavrel
