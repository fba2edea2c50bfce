#include "model/file_facts.h"

#include "core/human_size.h"
#include "core/path_text.h"

#include <cstdio>
#include <stdexcept>

namespace tavrel {
namespace {

char type_char(mode_t mode)
{
    if (S_ISREG(mode)) return '-';
    if (S_ISDIR(mode)) return 'd';
    if (S_ISLNK(mode)) return 'l';
    if (S_ISCHR(mode)) return 'c';
    if (S_ISBLK(mode)) return 'b';
    if (S_ISFIFO(mode)) return 'p';
    if (S_ISSOCK(mode)) return 's';
    return '?';
}

// One of the three rwx triads; `special` is the set-ID or sticky bit, shown in
// the execute place as lower case with execute and upper case without.
void append_triad(std::string& out, mode_t mode, mode_t read, mode_t write, mode_t exec,
                  mode_t special, char special_char)
{
    out.push_back(mode & read ? 'r' : '-');
    out.push_back(mode & write ? 'w' : '-');
    const bool x = mode & exec;
    if (mode & special)
        out.push_back(x ? special_char : static_cast<char>(special_char - 'a' + 'A'));
    else
        out.push_back(x ? 'x' : '-');
}

}  // namespace

std::string mode_string(mode_t mode)
{
    std::string out(1, type_char(mode));
    append_triad(out, mode, S_IRUSR, S_IWUSR, S_IXUSR, S_ISUID, 's');
    append_triad(out, mode, S_IRGRP, S_IWGRP, S_IXGRP, S_ISGID, 's');
    append_triad(out, mode, S_IROTH, S_IWOTH, S_IXOTH, S_ISVTX, 't');
    return out;
}

std::string local_date_time(std::time_t seconds)
{
    std::tm local{};
    if (!::localtime_r(&seconds, &local))
        throw std::runtime_error("timestamp out of range for local time");
    const long year = static_cast<long>(local.tm_year) + 1900;
    if (year < 1 || year > 9999)  // the text has room for four year digits only
        throw std::runtime_error("year is out of range");
    char text[80];
    std::snprintf(text, sizeof text, "%04d:%02d:%02d %02d:%02d:%02d", static_cast<int>(year),
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

void write_file_group(const std::string& path, const struct stat& status, TagMap& tags)
{
    tags.set("File:FileName", std::string(base_name(path)));
    tags.set("File:FileSize", human_size(static_cast<std::uint64_t>(status.st_size)));
    // tv_sec is the floor of the time, so dropping the fraction never rounds up.
    tags.set("File:FileModifyDate", local_date_time(status.st_mtim.tv_sec));
    tags.set("File:FileCreateDate", local_date_time(status.st_ctim.tv_sec));
    tags.set("File:FilePermissions", mode_string(status.st_mode));
    tags.set("File:FileTypeExtension", extension_key(path));
}

}  // namespace tavrel
