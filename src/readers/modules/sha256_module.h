#pragma once

#include <cstddef>

// What the hash module, libtavrel-sha256.so, offers the readers library:
// OpenSSL's SHA-256. libcrypto's thousands of symbols would be bound at every
// worker's start were it linked to the worker; only a front end that keeps a
// catalog asks for hashes, so only its workers load it. Failures throw
// std::runtime_error with OpenSSL's own wording.

namespace tavrel {

// OpenSSL's digest context, seen only through the table.
struct Sha256State;

struct Sha256Module {
    Sha256State* (*create)();
    void (*update)(Sha256State* state, const void* bytes, std::size_t size);
    // The 32 bytes of the digest into `digest`; the state is spent.
    void (*finish)(Sha256State* state, unsigned char* digest);
    void (*destroy)(Sha256State* state);
};

inline constexpr const char* SHA256_MODULE_FILE = "libtavrel-sha256.so";
inline constexpr const char* SHA256_MODULE_ENTRY = "tavrel_sha256_module";

}  // namespace tavrel

extern "C" const tavrel::Sha256Module* tavrel_sha256_module();
