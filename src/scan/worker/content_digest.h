#pragma once

#include "scan/protocol.h"

#include <memory>
#include <string>

namespace tavrel {

// The SHA-256 of one file's content, for a front end that keeps a catalog.
// It is taken on a thread of its own while the engines read the same file,
// so the two readings share the page cache and the hash costs a core for a
// moment rather than a second pass after the scan. The status that comes
// with the hash is the descriptor's, taken before the first byte; a file
// that changed while it was read gets an error instead of a hash.
class ContentDigester {
public:
    explicit ContentDigester(const std::string& path);
    ~ContentDigester();
    ContentDigester(const ContentDigester&) = delete;
    ContentDigester& operator=(const ContentDigester&) = delete;

    // Waits for the hash.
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
