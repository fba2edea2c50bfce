#pragma once

#include <cstddef>
#include <string>

namespace tavrel {

struct Sha256State;

// A SHA-256 over bytes handed in piece by piece (OpenSSL's, from the hash
// module, loaded by the first one made). Throws with OpenSSL's message, or
// the loader's when the module cannot be loaded.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void update(const void* bytes, std::size_t size);
    // The digest in lower-case hex; the hash takes no more bytes after it.
    std::string hex_digest();

private:
    Sha256State* state_;
};

}  // namespace tavrel
