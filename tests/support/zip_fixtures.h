#pragma once

// Writes ZIP fixtures with libzip itself, so tests read what a real producer
// writes, and patches bytes of them where a test needs damage.

#include "support/temp_dir.h"

#include <zip.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace fixture {

struct ZipMember {
    ZipMember(std::string name_, std::string content_ = {})
        : name(std::move(name_)), content(std::move(content_)) {}
    static ZipMember folder_entry(std::string name_)
    {
        ZipMember member(std::move(name_));
        member.folder = true;
        return member;
    }
    ZipMember& raw_name() { name_encoding = ZIP_FL_ENC_RAW; return *this; }  // bytes as given
    ZipMember& utf8_name() { name_encoding = ZIP_FL_ENC_UTF_8; return *this; }
    ZipMember& store() { stored = true; return *this; }  // no compression
    ZipMember& encrypt(std::string with) { password = std::move(with); return *this; }  // AES-256
    // The member's own comment, stored as CP437.
    ZipMember& cp437_comment(std::string text) { comment = std::move(text); return *this; }
    // An extra field in the central directory record only, e.g. a placeholder
    // that a test later patches into a field libzip will not write itself.
    ZipMember& central_extra(zip_uint16_t id, std::string data)
    {
        central_extra_id = id;
        central_extra_data = std::move(data);
        return *this;
    }

    std::string name;
    std::string content;
    bool folder = false;
    zip_flags_t name_encoding = ZIP_FL_ENC_GUESS;
    bool stored = false;
    std::string comment;
    std::string password;
    zip_uint16_t central_extra_id = 0;
    std::string central_extra_data;
};

inline void write_zip(const std::string& path, const std::vector<ZipMember>& members,
                      const std::string* archive_comment = nullptr)
{
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        throw std::runtime_error("zip_open failed");
    for (const ZipMember& member : members) {
        zip_int64_t index = -1;
        if (member.folder) {
            index = zip_dir_add(archive, member.name.c_str(), member.name_encoding);
        } else {
            zip_source_t* source =
                zip_source_buffer(archive, member.content.data(), member.content.size(), 0);
            index = zip_file_add(archive, member.name.c_str(), source, member.name_encoding);
            if (index < 0)
                zip_source_free(source);
        }
        if (index < 0)
            throw std::runtime_error(zip_strerror(archive));
        if (member.stored)
            zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
        if (!member.password.empty() &&
            zip_file_set_encryption(archive, static_cast<zip_uint64_t>(index), ZIP_EM_AES_256,
                                    member.password.c_str()) != 0)
            throw std::runtime_error(zip_strerror(archive));
        if (!member.central_extra_data.empty() &&
            zip_file_extra_field_set(archive, static_cast<zip_uint64_t>(index), member.central_extra_id,
                                     ZIP_EXTRA_FIELD_NEW,
                                     reinterpret_cast<const zip_uint8_t*>(member.central_extra_data.data()),
                                     static_cast<zip_uint16_t>(member.central_extra_data.size()),
                                     ZIP_FL_CENTRAL) != 0)
            throw std::runtime_error(zip_strerror(archive));
        if (!member.comment.empty() &&
            zip_file_set_comment(archive, static_cast<zip_uint64_t>(index), member.comment.data(),
                                 static_cast<zip_uint16_t>(member.comment.size()), ZIP_FL_ENC_CP437) != 0)
            throw std::runtime_error(zip_strerror(archive));
    }
    // libzip takes only ASCII or UTF-8 here; patch other bytes in afterwards.
    if (archive_comment && zip_set_archive_comment(archive, archive_comment->data(),
                                                   static_cast<zip_uint16_t>(archive_comment->size())) != 0)
        throw std::runtime_error(zip_strerror(archive));
    if (zip_close(archive) != 0)
        throw std::runtime_error(zip_strerror(archive));
}

// Writes `members` as the file `name` in `dir`; its path.
inline std::string write_zip_in(const TempDir& dir, const std::string& name, const std::vector<ZipMember>& members)
{
    const std::string path = dir.path(name);
    write_zip(path, members);
    return path;
}

// The same with its first member deflated, as a careless zip tool writes it
// (libzip would store so short a member unless told otherwise).
inline std::string write_zip_in_first_deflated(const TempDir& dir, const std::string& name,
                                               const std::vector<ZipMember>& members)
{
    const std::string path = write_zip_in(dir, name, members);
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), 0, &error);
    if (!archive)
        throw std::runtime_error("zip_open failed");
    zip_source_t* source = zip_source_buffer(archive, members[0].content.data(), members[0].content.size(), 0);
    if (zip_file_replace(archive, 0, source, 0) != 0 || zip_set_file_compression(archive, 0, ZIP_CM_DEFLATE, 9) != 0 ||
        zip_close(archive) != 0)
        throw std::runtime_error(zip_strerror(archive));
    return path;
}

inline std::string file_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void put_bytes(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Every occurrence of `from` in the file becomes `to` (same length).
inline void patch_all(const std::string& path, const std::string& from, const std::string& to)
{
    std::string bytes = file_bytes(path);
    std::size_t count = 0;
    for (auto at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at + 1)) {
        bytes.replace(at, to.size(), to);
        ++count;
    }
    if (count == 0)
        throw std::runtime_error("nothing to patch");
    put_bytes(path, bytes);
}

// Where a member's data begins: after the local header at `local`, its
// name and its extra field.
inline std::size_t data_start(const std::string& bytes, std::size_t local)
{
    const auto field = [&](std::size_t at) {
        return static_cast<std::size_t>(static_cast<unsigned char>(bytes[at])) |
               static_cast<std::size_t>(static_cast<unsigned char>(bytes[at + 1])) << 8;
    };
    return local + 30 + field(local + 26) + field(local + 28);
}

inline void put_little_endian(std::string& bytes, std::size_t at, std::uint64_t value, int width)
{
    for (int i = 0; i < width; ++i)
        bytes[at + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// The classic overlapped-member bomb made from a one-member archive: its
// central record repeated `copies` times, each copy pointing at the same
// local header, and header and records claiming `claimed_size` bytes.
inline std::string overlapped_copies(const std::string& one_member_zip, std::size_t copies,
                                     std::uint32_t claimed_size)
{
    const auto central = one_member_zip.find("PK\x01\x02");
    const auto end = one_member_zip.rfind("PK\x05\x06");
    if (central == std::string::npos || end == std::string::npos)
        throw std::runtime_error("not a one-member archive");
    std::string record = one_member_zip.substr(central, end - central);
    put_little_endian(record, 24, claimed_size, 4);
    std::string out = one_member_zip.substr(0, central);
    put_little_endian(out, 22, claimed_size, 4);
    for (std::size_t i = 0; i < copies; ++i)
        out += record;
    std::string end_record = one_member_zip.substr(end);
    put_little_endian(end_record, 8, copies, 2);
    put_little_endian(end_record, 10, copies, 2);
    put_little_endian(end_record, 12, record.size() * copies, 4);
    return out + end_record;
}

}  // namespace fixture
