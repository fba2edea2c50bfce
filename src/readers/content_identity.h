#pragma once

#include "core/file_context.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace tavrel {

// What a file's bytes are, whatever its name says, in libmagic's words (the
// library behind `file`): its MIME type ("image/png") and its description
// ("PNG image data, 48 x 48, 8-bit/color RGBA, non-interlaced").
struct ContentIdentity {
    std::string mime_type;
    std::string description;
};

// Only this many bytes from the start of a file are identified: enough for
// every signature that the families care about (a tar header at 257, an
// ISO 9660 volume at 32 KiB, the first members of a ZIP package), and
// libmagic's text tests never scan a file of gigabytes.
inline constexpr std::size_t IDENTIFIED_PREFIX_BYTES = 64 * 1024;

// Loads libmagic's compiled database into this process without reading any
// file. Identification loads it on first use anyway and keeps it for the
// life of the process; a program that forks its workers from one template
// calls this in the template, before forking, so that every worker starts
// with the database already mapped. A database that cannot be loaded is not
// an error here: every identification then fails with libmagic's message.
void preload_content_identity();

// How far libmagic looks into content that its format tests leave unnamed.
// `skip`: text is named by its encoding alone ("ASCII text", text/plain),
// at a fiftieth of the cost. `run`: its text tests also guess the language
// (text/html, text/x-c) and find formats that start after some text, a PDF
// behind a mail header.
enum class TextTests { skip, run };

// Identifies bytes held in memory, at most IDENTIFIED_PREFIX_BYTES of them.
// Throws with libmagic's message when the database cannot be loaded or the
// library fails.
ContentIdentity identify_bytes(std::string_view bytes, TextTests text_tests = TextTests::skip);

// The file's identity, found once per file and shared by the metadata engine
// and the integrity scan (the first caller's `text_tests` holds for both).
// Only the first IDENTIFIED_PREFIX_BYTES are read, through the same refusal
// of special files as every reader. Folders, FIFOs, sockets, devices and a
// link a folder walk found are named from their status as libmagic names
// them ("inode/directory"), never opened.
const ContentIdentity& content_identity(FileContext& file, TextTests text_tests = TextTests::skip);

}  // namespace tavrel
