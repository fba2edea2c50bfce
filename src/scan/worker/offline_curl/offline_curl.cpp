// The libcurl a scan worker loads instead of the system's. MediaInfoLib links
// libcurl to follow the addresses a playlist or manifest names, which drags
// libcurl's TLS, Kerberos and LDAP stack (27 shared objects) into every
// worker's start, although a worker may not open a network socket at all.
// This library carries libcurl's name and the functions MediaInfoLib calls;
// every transfer fails as a refused connection does, so the library behaves
// as it did with the real libcurl behind the worker's system-call filter,
// and none of that code is mapped in a process that reads hostile files.
//
// The declarations follow curl/curl.h and curl/multi.h of libcurl 7.x; the
// handles are opaque to their users, so one static object stands for all.

#include <cstdarg>
#include <cstdint>

namespace {

constexpr int CURLE_OK = 0;
constexpr int CURLE_COULDNT_CONNECT = 7;
constexpr int CURLM_OK = 0;

// The kind of value a CURLINFO item writes, from its top bits.
constexpr int CURLINFO_TYPEMASK = 0xf00000;
constexpr int CURLINFO_STRING = 0x100000;
constexpr int CURLINFO_LONG = 0x200000;
constexpr int CURLINFO_DOUBLE = 0x300000;
constexpr int CURLINFO_SLIST = 0x400000;  // also CURLINFO_PTR
constexpr int CURLINFO_SOCKET = 0x500000;
constexpr int CURLINFO_OFF_T = 0x600000;

struct Handle {
    int unused = 0;
};
Handle easy_handle;
Handle multi_handle;

}  // namespace

extern "C" {

__attribute__((visibility("default"))) void* curl_easy_init() { return &easy_handle; }
__attribute__((visibility("default"))) void* curl_easy_duphandle(void*) { return &easy_handle; }
__attribute__((visibility("default"))) void curl_easy_cleanup(void*) {}

__attribute__((visibility("default"))) int curl_easy_setopt(void*, int, ...) { return CURLE_OK; }

__attribute__((visibility("default"))) int curl_easy_perform(void*) { return CURLE_COULDNT_CONNECT; }

// What a handle whose transfer never connected reports: zeros and no text.
__attribute__((visibility("default"))) int curl_easy_getinfo(void*, int info, ...)
{
    va_list arguments;
    va_start(arguments, info);
    switch (info & CURLINFO_TYPEMASK) {
    case CURLINFO_STRING: *va_arg(arguments, const char**) = nullptr; break;
    case CURLINFO_LONG: *va_arg(arguments, long*) = 0; break;
    case CURLINFO_DOUBLE: *va_arg(arguments, double*) = 0.0; break;
    case CURLINFO_SLIST: *va_arg(arguments, void**) = nullptr; break;
    case CURLINFO_SOCKET: *va_arg(arguments, int*) = -1; break;
    case CURLINFO_OFF_T: *va_arg(arguments, std::int64_t*) = 0; break;
    default: break;
    }
    va_end(arguments);
    return CURLE_OK;
}

__attribute__((visibility("default"))) const char* curl_easy_strerror(int code)
{
    return code == CURLE_OK ? "No error" : "Couldn't connect to server";
}

__attribute__((visibility("default"))) void* curl_multi_init() { return &multi_handle; }
__attribute__((visibility("default"))) int curl_multi_add_handle(void*, void*) { return CURLM_OK; }
__attribute__((visibility("default"))) int curl_multi_remove_handle(void*, void*) { return CURLM_OK; }
__attribute__((visibility("default"))) int curl_multi_cleanup(void*) { return CURLM_OK; }

// Every transfer of the set has ended at once, having failed to connect.
__attribute__((visibility("default"))) int curl_multi_perform(void*, int* running)
{
    if (running)
        *running = 0;
    return CURLM_OK;
}

// Header lists are only ever handed to curl_easy_setopt, which keeps nothing.
__attribute__((visibility("default"))) void* curl_slist_append(void*, const char*) { return nullptr; }
__attribute__((visibility("default"))) void curl_slist_free_all(void*) {}

}  // extern "C"
