#pragma once

// Ways to make a catalog file unusable for real, shared by the command
// line's and the window's catalog tests: a small file system to fill up,
// and a file even root may not write; and a look into the catalog as an
// analyst would take it, with SQLite itself.

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <linux/fs.h>
#include <sqlite3.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace catalog_faults {

// The first column of the first row `sql` gives, "(error)" when none.
inline std::string sql_text(const std::string& file, const std::string& sql)
{
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    sqlite3_stmt* statement = nullptr;
    std::string text = "(error)";
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_text(statement, 0))
        text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return text;
}

// A small tmpfs of its own, where this process may mount one; unmounted
// with the test.
class Mount {
public:
    Mount(std::string path, std::size_t size) : path_(std::move(path))
    {
        mounted_ = ::mount("tmpfs", path_.c_str(), "tmpfs", 0, ("size=" + std::to_string(size)).c_str()) == 0;
    }
    ~Mount()
    {
        if (mounted_)
            ::umount2(path_.c_str(), MNT_DETACH);
    }
    explicit operator bool() const { return mounted_; }

private:
    std::string path_;
    bool mounted_ = false;
};

// Makes `file` immutable, or writable again: even root may not write an
// immutable file. False where the file system has no such flag.
inline bool set_immutable(const std::string& file, bool immutable)
{
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = immutable ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
}

// Fills the file system with one file, then gives back `spare` bytes.
inline void fill_up(const std::string& path, off_t spare)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const std::string block(4096, '\0');
    off_t size = 0;
    while (::write(fd, block.data(), block.size()) == static_cast<ssize_t>(block.size()))
        size += 4096;
    ASSERT_EQ(::ftruncate(fd, std::max<off_t>(0, size - spare)), 0);
    ::close(fd);
}

}  // namespace catalog_faults
