#include "cli/batch/commands.h"
#include "cli/batch/job_folder.h"
#include "cli/delimited_reader.h"
#include "cli/path_source.h"
#include "cli/report_lines.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <stdexcept>
#include <sys/resource.h>
#include <unistd.h>

namespace tavrel::batch {

namespace {

// Many parts are read side by side: a small read each keeps the memory of a
// thousand-task merge at a few dozen megabytes.
constexpr std::size_t PART_CHUNK = 64 * 1024;

// One task's part, read a line at a time; a part that is not there yet (the
// task never started) has no lines.
class Part {
public:
    explicit Part(std::string path) : path_(std::move(path))
    {
        fd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0 && errno != ENOENT)
            throw std::runtime_error("cannot read " + path_ + ": " + std::strerror(errno));
        if (fd_ >= 0) {
            ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
            lines_ = std::make_unique<DelimitedReader>(fd_, path_, '\n', MAX_REPORT_LINE, PART_CHUNK);
        }
    }
    ~Part()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Part(const Part&) = delete;
    Part& operator=(const Part&) = delete;

    // The next whole line and its "file" member, kept until taken: a line
    // that does not belong to the path asked for may belong to a later one.
    bool peek(std::string_view& line, std::string_view& file)
    {
        if (!held_) {
            if (!lines_ || !lines_->next(line_))
                return false;
            ++number_;
            const auto member = report_line_file(line_);
            if (!member)
                throw std::runtime_error(path_ + " line " + std::to_string(number_) + " is no report line");
            file_ = *member;
            held_ = true;
        }
        line = line_;
        file = file_;
        return true;
    }
    void take() { held_ = false; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
    int fd_ = -1;
    std::unique_ptr<DelimitedReader> lines_;
    bool held_ = false;
    std::string_view line_;
    std::string_view file_;
    std::uint64_t number_ = 0;
};

class Output {
public:
    ~Output() { flush(); }
    void add(std::string_view line)
    {
        buffer_ += line;
        buffer_ += '\n';
        if (buffer_.size() >= (1u << 20))
            flush();
    }
    void flush()
    {
        std::string_view rest = buffer_;
        while (!rest.empty()) {
            const ssize_t n = ::write(STDOUT_FILENO, rest.data(), rest.size());
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                buffer_.clear();
                throw std::runtime_error(std::string("cannot write the report: ") + std::strerror(errno));
            }
            rest.remove_prefix(static_cast<std::size_t>(n));
        }
        buffer_.clear();
    }

private:
    std::string buffer_;
};

void allow_descriptors(std::uint64_t needed)
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < needed + 16) {
        limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, needed + 16);
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

}  // namespace

int merge(const std::vector<std::string>& args)
{
    if (args.size() != 1)
        return usage_error("merge needs the batch folder DIR");
    const JobFolder folder = read_job_folder(args[0]);
    allow_descriptors(folder.tasks);
    std::vector<std::unique_ptr<Part>> parts;
    for (std::uint64_t task = 0; task < folder.tasks; ++task)
        parts.push_back(std::make_unique<Part>(folder.part(task)));

    // Entry i of the list is line i div N of part i mod N: each part holds
    // its share in list order, so one pass over the list, taking from the
    // parts in turn, puts every line back in its place.
    NameReader names(folder.manifest(), folder.separator);
    Output out;
    std::uint64_t entries = 0;
    std::uint64_t missing = 0;
    std::string name;
    std::string_view line, file;
    while (names.next(name)) {
        Part& part = *parts[entries++ % folder.tasks];
        const std::string expected = file_member_text(name);
        if (part.peek(line, file) && file == expected) {
            out.add(line);
            part.take();
            continue;
        }
        ++missing;
        std::fprintf(stderr, "tavrel-batch: no line for %s\n", expected.c_str());
    }
    out.flush();
    int result = missing > 0 ? 1 : 0;
    for (auto& part : parts)
        if (part->peek(line, file)) {
            std::fprintf(stderr, "tavrel-batch: %s has lines the list does not ask for, from %.*s on\n",
                         part->path().c_str(), static_cast<int>(file.size()), file.data());
            result = 1;
        }
    if (missing > 0)
        std::fprintf(stderr, "tavrel-batch: %llu of %llu paths have no line\n",
                     static_cast<unsigned long long>(missing), static_cast<unsigned long long>(entries));
    return result;
}

}  // namespace tavrel::batch
