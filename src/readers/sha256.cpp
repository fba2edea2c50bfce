/*
 * Forwards each hashing step through a module's function table; the opaque state that create
 * returns passes through update and finish to destroy.
 */
#include "readers/sha256.h"

#include "readers/library_module.h"
#include "readers/modules/sha256_module.h"

namespace tavrel {

namespace {

const Sha256Module& sha256_module()
{
    return module_table<Sha256Module>(SHA256_MODULE_FILE, SHA256_MODULE_ENTRY);
}

}  // namespace

Sha256::Sha256() : state_(sha256_module().create()) {}

Sha256::~Sha256() { sha256_module().destroy(state_); }

void Sha256::update(const void* bytes, std::size_t size) { sha256_module().update(state_, bytes, size); }

std::string Sha256::hex_digest()
{
    unsigned char digest[32];
    sha256_module().finish(state_, digest);
    constexpr char HEX[] = "0123456789abcdef";
    std::string text;
    text.reserve(64);
    for (const unsigned char byte : digest) {
        // High nibble first, with leading zeros kept: byte 0x0A becomes "0a", so 32 bytes fill
        // exactly the 64 characters reserved.
        text += HEX[byte >> 4];
        text += HEX[byte & 15];
    }
    return text;
}

}  // namespace tavrel
