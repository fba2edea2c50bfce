/*
 * Builds the archives that the 7z and RAR tests read. A list of ArchiveFile values goes either to
 * libarchive, which writes the 7z file in process, or to the 7z command, which packs a folder
 * filled from the list and so offers its codecs and encryption. Writers throw when they cannot
 * produce the archive, so a test does not go on with a missing fixture.
 */
#pragma once

// 7z fixtures written by libarchive and by 7-Zip itself.

#include "support/zip_fixtures.h"

#include <archive.h>
#include <archive_entry.h>

#include <cstdlib>
#include <ctime>
#include <random>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace fixture {

// One member to write. The 7-Zip route uses only the name and content; libarchive also takes the
// folder flag and the time.
struct ArchiveFile {
    std::string name;
    std::string content;
    bool directory = false;
    std::time_t modified = 1700000000;  // 2023:11:14 22:13:20 UTC
};

inline void write_7z(const std::string& path, const std::vector<ArchiveFile>& files)
{
    archive* writer = archive_write_new();
    archive_write_set_format_7zip(writer);
    if (archive_write_open_filename(writer, path.c_str()) != ARCHIVE_OK)
        throw std::runtime_error(archive_error_string(writer));
    for (const ArchiveFile& file : files) {
        archive_entry* entry = archive_entry_new();
        archive_entry_copy_pathname(entry, file.name.c_str());
        archive_entry_set_filetype(entry, file.directory ? AE_IFDIR : AE_IFREG);
        archive_entry_set_perm(entry, file.directory ? 0755 : 0644);
        archive_entry_set_mtime(entry, file.modified, 0);
        // The size belongs to the header, so it is set before the header is written; the content
        // then follows under that header.
        if (!file.directory)
            archive_entry_set_size(entry, static_cast<la_int64_t>(file.content.size()));
        if (archive_write_header(writer, entry) != ARCHIVE_OK)
            throw std::runtime_error(archive_error_string(writer));
        if (!file.directory)
            archive_write_data(writer, file.content.data(), file.content.size());
        archive_entry_free(entry);
    }
    // Closing completes the archive: the 7z member list goes at the end of the file, so the file
    // is not readable before this call.
    archive_write_close(writer);
    archive_write_free(writer);
}

// Bytes that compress poorly, so that damage lands in member data.
inline std::string noise(std::size_t size, unsigned seed = 1)
{
    // The standard fixes the output of this generator for a given seed, so every run and platform
    // gets the same bytes.
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (char& byte : bytes)
        byte = static_cast<char>(generator() & 0xFF);
    return bytes;
}

// Returns the raw result of std::system, which on POSIX is a wait status and not the plain exit
// code; compare it with 0 only.
inline int run_quietly(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str());
}

// Writes `files` (plain files only) into folder `folder`, then has 7-Zip pack
// the folder's contents into `path` with its `options`.
inline void seven_zip_tool(const std::string& path, const std::string& folder,
                           const std::vector<ArchiveFile>& files, const std::string& options = {})
{
    ::mkdir(folder.c_str(), 0755);
    for (const ArchiveFile& file : files)
        put_bytes(folder + "/" + file.name, file.content);
    // Packing `.` from inside the folder stores names relative to it, as a.txt. Because of the
    // `cd`, `path` should be absolute. The options stay unquoted so that one string can carry
    // several switches.
    const std::string command = "cd '" + folder + "' && 7z a -bd -y " + options + " '" + path + "' .";
    if (run_quietly(command) != 0)
        throw std::runtime_error("7z could not write " + path);
}

}  // namespace fixture
