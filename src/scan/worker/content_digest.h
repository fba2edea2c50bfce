#pragma once

#include "core/content_tap.h"
#include "scan/protocol.h"

#include <memory>
#include <string>

namespace tavrel {

// The SHA-256 of one file's content, for a front end that keeps a catalog,
// taken from the bytes the engines read: they offer them through the
// FileContext's tap, a thread of its own hashes them as they come, and what
// no engine read (a check that stops after a prefix, a reader that jumps
// about) is read once at the end through the digester's own descriptor,
// from where the offered bytes stopped. The status that comes with the hash
// is that descriptor's, taken before the first byte; a file that changed
// while it was read gets an error instead of a hash.
class ContentDigester final : public ContentTap {
public:
    explicit ContentDigester(const std::string& path);
    ~ContentDigester() override;
    ContentDigester(const ContentDigester&) = delete;
    ContentDigester& operator=(const ContentDigester&) = delete;

    bool same_file(const struct stat& status) const override;
    void offer(std::uint64_t offset, const char* data, std::size_t size) override;

    // Hashes what is left and waits for the hash. Offers after this are
    // ignored.
    scan_protocol::ContentDigest result();

private:
    struct Work;
    std::unique_ptr<Work> work_;
};

// The same on this thread, for a file that is only hashed: the pages read
// are let go as it goes, a file of gigabytes read once does not fill the
// page cache.
scan_protocol::ContentDigest digest_content(const std::string& path);

}  // namespace tavrel
