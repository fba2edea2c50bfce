/*
 * Implements the hash table's functions on OpenSSL's EVP digest interface. A state is an
 * EVP_MD_CTX behind a cast pointer: create readies it for SHA-256, update feeds it any number of
 * times, finish writes the digest, and destroy must still follow to free it.
 */
#include "readers/modules/sha256_module.h"

#include <openssl/err.h>
#include <openssl/evp.h>

#include <stdexcept>
#include <string>

namespace tavrel {
namespace {

[[noreturn]] void throw_openssl(const char* what)
{
    const unsigned long code = ERR_get_error();
    char text[256];
    // An empty error queue gives 0; `text` then stays unwritten and the message is `what` alone.
    if (code != 0)
        ERR_error_string_n(code, text, sizeof text);
    throw std::runtime_error(std::string(what) + (code != 0 ? std::string(": ") + text : std::string()));
}

EVP_MD_CTX* context(Sha256State* state) { return reinterpret_cast<EVP_MD_CTX*>(state); }

Sha256State* create()
{
    EVP_MD_CTX* made = EVP_MD_CTX_new();
    if (!made)
        throw_openssl("EVP_MD_CTX_new");
    if (EVP_DigestInit_ex(made, EVP_sha256(), nullptr) != 1) {
        // No caller holds the context yet, so it must be freed before the throw.
        EVP_MD_CTX_free(made);
        throw_openssl("EVP_DigestInit_ex");
    }
    return reinterpret_cast<Sha256State*>(made);
}

void update(Sha256State* state, const void* bytes, std::size_t size)
{
    if (EVP_DigestUpdate(context(state), bytes, size) != 1)
        throw_openssl("EVP_DigestUpdate");
}

void finish(Sha256State* state, unsigned char* digest)
{
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context(state), digest, &length) != 1 || length != 32)
        throw_openssl("EVP_DigestFinal_ex");
}

void destroy(Sha256State* state) { EVP_MD_CTX_free(context(state)); }

}  // namespace
}  // namespace tavrel

extern "C" __attribute__((visibility("default"))) const tavrel::Sha256Module* tavrel_sha256_module()
{
    // Static, so the returned pointer outlives the call.
    static constexpr tavrel::Sha256Module module{tavrel::create, tavrel::update, tavrel::finish, tavrel::destroy};
    return &module;
}
