#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// What the ZIP module, libtavrel-zip.so, offers the readers library: libzip's
// reading of single parts and its error texts. libzip links libcrypto for
// WinZip AES, which is never used here but whose thousands of symbols the
// loader would bind at every worker's start; the central directory and the
// member test are this program's own code, so only a file whose parts are
// read (an OOXML document or workbook) or whose archive fails pays for it.
// Failures throw std::runtime_error with libzip's own wording.

namespace tavrel {

// libzip's archive and open member, seen only through the table.
struct LibzipArchive;
struct LibzipMember;

// The libzip errors the readers report with libzip's text.
enum class LibzipError { read, inconsistent, not_zip, invalid_argument, no_password, method_unsupported };

struct ZipModule {
    // libzip's text for the error.
    std::string (*error_text)(LibzipError error);
    // Opens the archive read-only on `fd`, which it takes over whatever the
    // outcome: closed with the archive, or at once when libzip refuses it.
    LibzipArchive* (*open_descriptor)(int fd);
    // Read-only: nothing is written back.
    void (*discard)(LibzipArchive* archive);
    std::uint64_t (*entry_count)(LibzipArchive* archive);
    // The index of the member stored under exactly `name`, raw bytes
    // compared; -1 when none is.
    std::int64_t (*locate)(LibzipArchive* archive, const std::string& name);
    LibzipMember* (*open_member)(LibzipArchive* archive, std::uint64_t index);
    // Up to `size` bytes, 0 at the end; reading to the end checks the CRC.
    std::size_t (*read)(LibzipMember* member, char* buffer, std::size_t size);
    void (*close_member)(LibzipMember* member);
};

inline constexpr const char* ZIP_MODULE_FILE = "libtavrel-zip.so";
inline constexpr const char* ZIP_MODULE_ENTRY = "tavrel_zip_module";

}  // namespace tavrel

extern "C" const tavrel::ZipModule* tavrel_zip_module();
