/*
 * Computes a file's SHA-256 along with the identity and times it had when opened, either in one
 * blocking pass or on a thread that hashes bytes other readers have already fetched. In the
 * threaded form, offers extend one contiguous prefix of the file, full blocks pass through a
 * bounded queue to the hash thread, and asking for the result ends the offers. The thread then
 * reads whatever was not offered and compares the file's status with the one taken at the start.
 * Failures are carried in the digest's error text instead of being thrown to the caller.
 */
#include "scan/worker/content_digest.h"

#include "core/content_file.h"
#include "readers/sha256.h"

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <exception>
#include <system_error>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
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

// Asks the open descriptor, not the path, so the answer stays about the file being hashed even if
// the path is renamed or replaced meanwhile.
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

// Device and inode are left out because both statuses come from the same descriptor. The change
// time also catches a write whose modification time was set back, but a mere chmod during the read
// counts as a change too.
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
    // The byte count is checked as well as the times: a file of 100 bytes that yields 120 was
    // appended to after the first status.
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
    // An empty error would look like success, so a failure without a message still gets a text.
    if (digest.error.empty())
        digest.error = "unreadable";
    return digest;
}

// Offered bytes are gathered into blocks, so the hash thread wakes once a
// block rather than once a read (readers take a few kilobytes at a time);
// a reader that outruns the hash waits once this many blocks are queued.
constexpr std::size_t BLOCK_BYTES = 1u << 20;
constexpr std::size_t MAX_QUEUED_BLOCKS = 16;
constexpr std::size_t TAIL_CHUNK = 1u << 20;
constexpr std::uint64_t LARGE_FILE = 64u << 20;

}  // namespace

// The mutex guards the queue, the filling and spare blocks, the offered position and both flags.
// The file and its first status are set before the thread starts, and the digest is read only
// after it is joined, so those need no lock.
struct ContentDigester::Work {
    std::unique_ptr<ContentFile> file;
    Status before;
    proto::ContentDigest digest;

    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::vector<char>> queue;  // full blocks, in file order
    std::vector<char> filling;            // the block being gathered
    std::vector<std::vector<char>> spare; // hashed blocks, for reuse
    std::uint64_t offered_to = 0;         // the end of the bytes taken so far
    bool finishing = false;        // the engines are done: no more offers
    bool given_up = false;         // the hash has given up: offers are ignored
    std::thread thread;

    void hash_all()
    {
        try {
            Sha256 hash;
            std::uint64_t hashed = 0;
            for (;;) {
                std::unique_lock lock(mutex);
                // The partly filled block is taken only once finishing is set, when offers can no
                // longer grow it; until then only full blocks are hashed, in file order.
                changed.wait(lock, [&] { return !queue.empty() || finishing; });
                if (queue.empty() && filling.empty())
                    break;
                std::vector<char> block;
                if (!queue.empty()) {
                    block = std::move(queue.front());
                    queue.pop_front();
                } else {
                    block.swap(filling);  // the last, partly filled one
                }
                lock.unlock();
                // Wakes a reader waiting in offer() for room in the queue; the same condition
                // variable serves both directions.
                changed.notify_all();
                hash.update(block.data(), block.size());
                hashed += block.size();
                // Clearing keeps the capacity, so a spare block saves the next allocation.
                block.clear();
                lock.lock();
                if (spare.size() < 2)
                    spare.push_back(std::move(block));
            }
            // All offered blocks are hashed by now, so the count is also the offset where reading
            // goes on; with no offers at all it is 0 and the whole file is read here.
            hashed += hash_rest(hash, hashed);
            const Status after = descriptor_status(file->descriptor());
            if (hashed != before.identity.size || !same_content_status(before.identity, after.identity))
                throw std::runtime_error("The file changed while it was read.");
            digest = before.identity;
            digest.sha256 = hash.hex_digest();
        } catch (const std::exception& failure) {
            digest = failed(failure);
        } catch (...) {
            digest.error = "unreadable";
        }
        // Set after success as well as failure. Without this wake-up, a reader waiting on a full
        // queue would stay blocked once the thread has stopped taking blocks.
        const std::lock_guard lock(mutex);
        given_up = true;
        queue.clear();
        filling.clear();
        changed.notify_all();
    }

    // What no engine offered, from where the offers stopped to the end, in
    // one pass through this descriptor.
    std::uint64_t hash_rest(Sha256& hash, std::uint64_t from)
    {
        std::vector<char> buffer(TAIL_CHUNK);
        std::uint64_t at = from;
        for (;;) {
            // Reads at an explicit offset, so the descriptor's own position does not matter.
            const ssize_t got = ::pread(file->descriptor(), buffer.data(), buffer.size(), static_cast<off_t>(at));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                throw std::system_error(errno, std::generic_category(), "read");
            if (got == 0)
                break;
            hash.update(buffer.data(), static_cast<std::size_t>(got));
            at += static_cast<std::uint64_t>(got);
        }
        // A large file's pages go back now that every reading of it is done.
        if (before.identity.size > LARGE_FILE)
            (void)::posix_fadvise(file->descriptor(), 0, 0, POSIX_FADV_DONTNEED);
        return at - from;
    }
};

ContentDigester::ContentDigester(const std::string& path) : work_(std::make_unique<Work>())
{
    Work* work = work_.get();
    try {
        work->file = std::make_unique<ContentFile>(path);
        work->before = descriptor_status(work->file->descriptor());
        if (!work->before.regular)
            throw std::runtime_error("Not a regular file; no content hash.");
        // Started last, because the thread uses the file and its first status without a lock.
        work->thread = std::thread([work] { work->hash_all(); });
    } catch (const std::exception& failure) {
        work->digest = failed(failure);  // reported, not retried
        work->given_up = true;
    }
}

// Without an earlier result() call this still waits for the thread to hash the rest of the file,
// since finishing ends the offers, not the hashing.
ContentDigester::~ContentDigester()
{
    {
        const std::lock_guard lock(work_->mutex);
        work_->finishing = true;
    }
    work_->changed.notify_all();
    if (work_->thread.joinable())
        work_->thread.join();
}

// Compares with the identity taken at opening, so another hard link to the file matches. False if
// the file could not be opened, and after result() has closed it.
bool ContentDigester::same_file(const struct stat& status) const
{
    return work_->file && static_cast<std::uint64_t>(status.st_dev) == work_->before.identity.device &&
           static_cast<std::uint64_t>(status.st_ino) == work_->before.identity.inode;
}

void ContentDigester::offer(std::uint64_t offset, const char* data, std::size_t size)
{
    Work& work = *work_;
    std::unique_lock lock(work.mutex);
    // Only bytes that continue the prefix are taken. With 1000 bytes taken so far, 500 bytes
    // offered at 800 skip 200 and add 300, moving the end to 1300; an offer at 2000 would leave a
    // gap and is ignored, as is one that ends at or before 1000.
    while (!work.finishing && !work.given_up && offset <= work.offered_to && offset + size > work.offered_to) {
        if (work.filling.size() == BLOCK_BYTES) {
            work.changed.wait(lock, [&] {
                return work.queue.size() < MAX_QUEUED_BLOCKS || work.finishing || work.given_up;
            });
            if (work.finishing || work.given_up)
                break;
            work.queue.push_back(std::move(work.filling));
            work.filling.clear();
            if (!work.spare.empty()) {
                work.filling = std::move(work.spare.back());
                work.spare.pop_back();
            }
            work.changed.notify_all();
            continue;  // another reader may have offered while this one waited
        }
        if (work.filling.capacity() < BLOCK_BYTES)
            work.filling.reserve(BLOCK_BYTES);
        const std::size_t skip = static_cast<std::size_t>(work.offered_to - offset);
        const std::size_t take = std::min(size - skip, BLOCK_BYTES - work.filling.size());
        work.filling.insert(work.filling.end(), data + skip, data + skip + take);
        work.offered_to += take;
    }
}

proto::ContentDigest ContentDigester::result()
{
    {
        const std::lock_guard lock(work_->mutex);
        work_->finishing = true;
    }
    work_->changed.notify_all();
    if (work_->thread.joinable())
        work_->thread.join();
    // Closed only after the join, as the thread reads through this descriptor to the end.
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
