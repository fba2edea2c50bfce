/*
 * Checks the File group that describe_file writes: name, size, dates, permissions and extension.
 * The tests create real files, folders, links and a FIFO, set modes and times through system calls
 * and read the entries back. Local times depend on the TZ of the whole process, so a test that
 * pins them holds a LocalZone until it ends. A timestamp that cannot be rendered cuts the run
 * short, and a path that leads to nothing gives an empty map.
 */
#include "engine/engine.h"
#include "model/file_facts.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Runs a test under a fixed zone so that local times are predictable.
class LocalZone {
public:
    explicit LocalZone(const char* zone)
    {
        // The old value is copied before setenv runs, because the pointer from getenv may no
        // longer be valid after the environment changes.
        if (const char* old = std::getenv("TZ"))
            saved_ = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    // Puts the former TZ back, or removes the variable if none was saved. The second tzset() makes
    // the C library read it again; otherwise later tests in this process could still run in the
    // zone set here.
    ~LocalZone()
    {
        if (saved_.empty())
            ::unsetenv("TZ");
        else
            ::setenv("TZ", saved_.c_str(), 1);
        ::tzset();
    }

private:
    std::string saved_;
};

// Keeps the order of the map, so a comparison pins the sequence of the entries as well as their
// presence.
std::vector<std::string> keys_of(const tavrel::TagMap& tags)
{
    std::vector<std::string> keys;
    for (const auto& entry : tags)
        keys.push_back(entry.first);
    return keys;
}

}  // namespace

TEST(FileFacts, ModeStrings)
{
    struct Case {
        mode_t mode;
        const char* text;
    };
    // The setuid, setgid and sticky bits share the place of an execute bit: lower case when
    // execute is set too, upper case when it is not. So 0777 with the sticky bit ends in t, and
    // 0776 in T. A mode without a file type starts with a question mark.
    for (const Case& c : {Case{S_IFREG | 0644, "-rw-r--r--"},
                          Case{S_IFDIR | 0755, "drwxr-xr-x"},
                          Case{S_IFREG | 0755 | S_ISUID, "-rwsr-xr-x"},
                          Case{S_IFREG | 0644 | S_ISUID, "-rwSr--r--"},
                          Case{S_IFDIR | 0777 | S_ISVTX, "drwxrwxrwt"},
                          Case{S_IFDIR | 0776 | S_ISVTX, "drwxrwxrwT"},
                          Case{S_IFREG | 0644 | S_ISGID, "-rw-r-Sr--"},
                          Case{S_IFREG | 0754 | S_ISGID, "-rwxr-sr--"},
                          Case{S_IFIFO | 0600, "prw-------"},
                          Case{S_IFSOCK | 0777, "srwxrwxrwx"},
                          Case{S_IFCHR | 0666, "crw-rw-rw-"},
                          Case{S_IFBLK | 0660, "brw-rw----"},
                          Case{0, "?---------"}}) {
        EXPECT_EQ(tavrel::mode_string(c.mode), c.text);
    }
}

TEST(FileFacts, LocalTimeDropsTheFraction)
{
    // Berlin is one hour ahead of UTC in winter and two in summer, so 150 days of 86400 seconds
    // after 14:07:09 on 5 March the clock shows 15:07:09 on 2 August.
    LocalZone zone("Europe/Berlin");
    std::tm t{};
    t.tm_year = 2024 - 1900;
    t.tm_mon = 2;
    t.tm_mday = 5;
    t.tm_hour = 14;
    t.tm_min = 7;
    t.tm_sec = 9;
    // With -1, mktime finds out from the zone whether summer time holds on that date.
    t.tm_isdst = -1;
    const std::time_t seconds = std::mktime(&t);

    TempDir dir;
    const auto file = dir.write("photo.JPG.txt", "x");
    // The fraction is just under a second, so rounding instead of dropping it would show 14:07:10.
    const timespec times[2] = {{seconds, 999000000}, {seconds, 999000000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    const auto tags = tavrel::describe_file(file);
    EXPECT_EQ(*tags.find("File:FileModifyDate"), "2024:03:05 14:07:09");
    // Summer time is applied where it holds.
    EXPECT_EQ(tavrel::local_date_time(seconds + 150 * 86400), "2024:08:02 15:07:09");
}

TEST(FileFacts, RejectedTimestampEndsTheRunAfterTwoEntries)
{
    // tmpfs keeps 64-bit times where disk file systems clamp them.
    QTemporaryDir shm("/dev/shm/tavrel-XXXXXX");
    const std::string file = shm.path().toStdString() + "/future.txt";
    std::ofstream(file) << "x";
    // The first number is midnight UTC at the start of the year 10000. The extra day keeps the
    // local date in that year even in zones behind UTC.
    const std::time_t year_10000 = 253402300800 + 86400;
    const timespec times[2] = {{year_10000, 0}, {year_10000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // The time is read back first, because a clamped one would be an ordinary date and would not
    // cause the failure this test is about.
    if (st.st_mtim.tv_sec != year_10000)
        GTEST_SKIP() << "this file system cannot store the year 10000";
    const auto tags = tavrel::describe_file(file);
    // Name and size are written before the dates and survive. The status entry then stands in for
    // the rest, and no format block adds anything.
    EXPECT_EQ(keys_of(tags), (std::vector<std::string>{"File:FileName", "File:FileSize", "System:Status"}));
    EXPECT_EQ(*tags.find("System:Status"), "Engine Error");
}

TEST(FileFacts, FileGroupOnRealFilesAndFolders)
{
    LocalZone zone("UTC");
    TempDir dir;
    ::mkdir(dir.path("release-1.2").c_str(), 0755);
    // The dot in the folder's name must not count as a suffix of README. The 1536 bytes are one
    // and a half times 1024, hence 1.50 KB.
    const auto readme = dir.write("release-1.2/README", std::string(1536, 'r'));
    const auto setuid = dir.write("tool.SH", "#!");
    ::chmod(setuid.c_str(), 04755);
    ::chmod(readme.c_str(), 0644);
    // The umask may take bits away from the mode given to mkdir, so the chmod sets the exact
    // permissions, sticky bit included.
    const auto sticky = dir.path("shared.d");
    ::mkdir(sticky.c_str(), 0777);
    ::chmod(sticky.c_str(), 01777);

    // No suffix: after the File group and what the content is, only the
    // media block runs, and MediaInfo knows nothing of plain text but its size.
    const auto readme_tags = tavrel::describe_file(readme);
    EXPECT_EQ(keys_of(readme_tags),
              (std::vector<std::string>{"File:FileName", "File:FileSize", "File:FileModifyDate",
                                        "File:FileCreateDate", "File:FilePermissions",
                                        "File:FileTypeExtension", "Identification:MIMEType",
                                        "Identification:Description", "Codec:ContainerFileSize"}));
    EXPECT_EQ(*readme_tags.find("Identification:MIMEType"), "text/plain");
    EXPECT_EQ(*readme_tags.find("File:FileName"), "README");
    EXPECT_EQ(*readme_tags.find("File:FileSize"), "1.50 KB");
    EXPECT_EQ(*readme_tags.find("File:FilePermissions"), "-rw-r--r--");
    // The key is present with an empty value, so code that looks it up finds an entry and not
    // null.
    EXPECT_EQ(*readme_tags.find("File:FileTypeExtension"), "");

    const auto setuid_tags = tavrel::describe_file(setuid);
    EXPECT_EQ(*setuid_tags.find("File:FilePermissions"), "-rwsr-xr-x");
    // The extension is lower-cased, while the file name keeps its case.
    EXPECT_EQ(*setuid_tags.find("File:FileTypeExtension"), "sh");
    EXPECT_EQ(*setuid_tags.find("File:FileName"), "tool.SH");

    const auto folder_tags = tavrel::describe_file(sticky);
    EXPECT_EQ(*folder_tags.find("File:FilePermissions"), "drwxrwxrwt");
    EXPECT_EQ(*folder_tags.find("File:FileTypeExtension"), "d");
}

TEST(FileFacts, NothingAtThePathGivesAnEmptyMap)
{
    TempDir dir;
    const auto dangling = dir.path("dangling");
    ASSERT_EQ(::symlink(dir.path("gone").c_str(), dangling.c_str()), 0);
    EXPECT_TRUE(tavrel::describe_file(dangling).empty());
    EXPECT_TRUE(tavrel::describe_file(dir.path("missing.pdf")).empty());
    // A link to a file describes the file it points at.
    const auto target = dir.write("target.bin", "abc");
    ::chmod(target.c_str(), 0600);
    const auto link = dir.path("link.bin");
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    // The name comes from the link, but size and permissions come from the target.
    const auto tags = tavrel::describe_file(link);
    EXPECT_EQ(*tags.find("File:FileName"), "link.bin");
    EXPECT_EQ(*tags.find("File:FilePermissions"), "-rw-------");
    EXPECT_EQ(*tags.find("File:FileSize"), "3 B");
}

TEST(FileFacts, SpecialFilesGetTheirFileGroup)
{
    TempDir dir;
    // Opening a FIFO to read normally waits for a writer, and none comes here. The call has to
    // return all the same, although the name ends in txt.
    const auto fifo = dir.path("pipe.txt");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0640), 0);
    const auto tags = tavrel::describe_file(fifo);
    EXPECT_EQ(*tags.find("File:FilePermissions"), "prw-r-----");
}
