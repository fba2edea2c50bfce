#include "scan/worker/content_digest.h"

#include "core/content_file.h"
#include "readers/sha256.h"

#include <cerrno>
#include <exception>
#include <system_error>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace tavrel {

namespace {

namespace proto = scan_protocol;

std::int64_t nanoseconds(const timespec& time)
{
    return static_cast<std::int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

struct Status {
    proto::ContentDigest identity;
    bool regular = false;
};

Status descriptor_status(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        throw std::system_error(errno, std::generic_category(), "fstat");
    Status status;
    status.regular = S_ISREG(st.st_mode);
    status.identity.device = static_cast<std::uint64_t>(st.st_dev);
    status.identity.inode = static_cast<std::uint64_t>(st.st_ino);
    status.identity.size = static_cast<std::uint64_t>(st.st_size);
    status.identity.mtime_ns = nanoseconds(st.st_mtim);
    status.identity.ctime_ns = nanoseconds(st.st_ctim);
    return status;
}

bool same_content_status(const proto::ContentDigest& a, const proto::ContentDigest& b)
{
    return a.size == b.size && a.mtime_ns == b.mtime_ns && a.ctime_ns == b.ctime_ns;
}

// Hashes the file behind `file` from its start to its end.
proto::ContentDigest hash_through(ContentFile& file, bool release_pages)
{
    const Status before = descriptor_status(file.descriptor());
    if (!before.regular)
        throw std::runtime_error("Not a regular file; no content hash.");
    Sha256 hash;
    std::vector<char> buffer(1u << 20);
    std::uint64_t total = 0;
    while (const std::size_t got = file.read(buffer.data(), buffer.size())) {
        hash.update(buffer.data(), got);
        total += got;
        if (release_pages)
            file.release_read_pages();
    }
    const Status after = descriptor_status(file.descriptor());
    if (total != before.identity.size || !same_content_status(before.identity, after.identity))
        throw std::runtime_error("The file changed while it was read.");
    proto::ContentDigest digest = before.identity;
    digest.sha256 = hash.hex_digest();
    return digest;
}

proto::ContentDigest failed(const std::exception& failure)
{
    proto::ContentDigest digest;
    digest.error = failure.what();
    if (digest.error.empty())
        digest.error = "unreadable";
    return digest;
}

}  // namespace

struct ContentDigester::Work {
    std::string path;
    proto::ContentDigest digest;
    std::unique_ptr<ContentFile> file;
    std::thread thread;
};

ContentDigester::ContentDigester(const std::string& path) : work_(std::make_unique<Work>())
{
    work_->path = path;
    Work* work = work_.get();
    try {
        work->thread = std::thread([work] {
            try {
                work->file = std::make_unique<ContentFile>(work->path);
                work->digest = hash_through(*work->file, false);
            } catch (const std::exception& failure) {
                work->digest = failed(failure);
            } catch (...) {
                work->digest.error = "unreadable";
            }
        });
    } catch (const std::exception& failure) {
        work->digest = failed(failure);  // no thread: reported, not retried
    }
}

ContentDigester::~ContentDigester()
{
    if (work_->thread.joinable())
        work_->thread.join();
}

proto::ContentDigest ContentDigester::result()
{
    if (work_->thread.joinable())
        work_->thread.join();
    // Both readings are done: a large file's pages go back now, as the
    // engines' own single readings let theirs go.
    if (work_->file && work_->digest.size > (64u << 20))
        (void)::posix_fadvise(work_->file->descriptor(), 0, 0, POSIX_FADV_DONTNEED);
    work_->file.reset();
    return work_->digest;
}

proto::ContentDigest digest_content(const std::string& path)
{
    try {
        ContentFile file(path);
        return hash_through(file, true);
    } catch (const std::exception& failure) {
        return failed(failure);
    }
}

}  // namespace tavrel
