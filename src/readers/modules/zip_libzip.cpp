/*
 * Implements the ZIP table's functions on libzip, casting its archive and member pointers to the
 * table's opaque types and back. An archive from open_descriptor yields members by index, either
 * counted or found with locate; each is read in pieces and then closed, and discard ends the
 * archive. Failed opens and reads become exceptions carrying libzip's text.
 */
#include "readers/modules/zip_module.h"

#include <stdexcept>
#include <unistd.h>
#include <zip.h>

namespace tavrel {
namespace {

// The table's opaque types stand for libzip's own, which zip.h leaves
// incomplete too.
zip_t* libzip(LibzipArchive* archive) { return reinterpret_cast<zip_t*>(archive); }
zip_file_t* libzip(LibzipMember* member) { return reinterpret_cast<zip_file_t*>(member); }

std::string message_of_code(int code)
{
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string message = zip_error_strerror(&error);
    // The text may belong to `error`, so it is copied into `message` before this releases it.
    zip_error_fini(&error);
    return message;
}

int code_of(LibzipError error)
{
    switch (error) {
    case LibzipError::read: return ZIP_ER_READ;
    case LibzipError::inconsistent: return ZIP_ER_INCONS;
    case LibzipError::not_zip: return ZIP_ER_NOZIP;
    case LibzipError::invalid_argument: return ZIP_ER_INVAL;
    case LibzipError::no_password: return ZIP_ER_NOPASSWD;
    case LibzipError::method_unsupported: return ZIP_ER_COMPNOTSUPP;
    }
    // Reached only by a value outside the enumerators; with no default case, the compiler can warn
    // of one left unhandled.
    return ZIP_ER_INTERNAL;
}

std::string error_text(LibzipError error) { return message_of_code(code_of(error)); }

LibzipArchive* open_descriptor(int fd)
{
    int error_code = 0;
    zip_t* archive = zip_fdopen(fd, ZIP_RDONLY, &error_code);
    // libzip takes over the descriptor only on success, so a refused one is closed here. With no
    // archive to ask, the reason comes from `error_code`.
    if (!archive) {
        ::close(fd);
        throw std::runtime_error(message_of_code(error_code));
    }
    return reinterpret_cast<LibzipArchive*>(archive);
}

void discard(LibzipArchive* archive) { zip_discard(libzip(archive)); }

std::uint64_t entry_count(LibzipArchive* archive)
{
    return static_cast<std::uint64_t>(zip_get_num_entries(libzip(archive), 0));
}

std::int64_t locate(LibzipArchive* archive, const std::string& name)
{
    return zip_name_locate(libzip(archive), name.c_str(), ZIP_FL_ENC_RAW);
}

LibzipMember* open_member(LibzipArchive* archive, std::uint64_t index)
{
    zip_file_t* member = zip_fopen_index(libzip(archive), index, 0);
    if (!member)
        throw std::runtime_error(zip_strerror(libzip(archive)));
    return reinterpret_cast<LibzipMember*>(member);
}

std::size_t read(LibzipMember* member, char* buffer, std::size_t size)
{
    const zip_int64_t got = zip_fread(libzip(member), buffer, size);
    // Tested while still signed: cast first, -1 would pass for a huge byte count.
    if (got < 0)
        throw std::runtime_error(zip_file_strerror(libzip(member)));
    return static_cast<std::size_t>(got);
}

void close_member(LibzipMember* member) { zip_fclose(libzip(member)); }

}  // namespace
}  // namespace tavrel

extern "C" __attribute__((visibility("default"))) const tavrel::ZipModule* tavrel_zip_module()
{
    // Initialized by position, so the order must match the fields of ZipModule.
    static constexpr tavrel::ZipModule module{tavrel::error_text, tavrel::open_descriptor, tavrel::discard,
                                              tavrel::entry_count, tavrel::locate, tavrel::open_member,
                                              tavrel::read, tavrel::close_member};
    return &module;
}
