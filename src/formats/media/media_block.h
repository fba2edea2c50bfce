#pragma once

#include "core/tag_map.h"
#include "core/file_context.h"
#include "readers/media_info.h"

#include <string>
#include <string_view>
#include <vector>

namespace tavrel {

// The stream fields MediaInfo reports for the file, under "Codec",
// "Composite", "Video", "Audio" and "Subtitle". Runs for every file.
void media_block(FileContext& file, TagMap& tags);

// Copies the fields of the general, video, audio and text tracks; a later
// track of a kind overwrites the earlier one's keys in place. Throws when a
// number form meets a value that is no number, leaving what was written.
void write_media_tracks(const std::vector<MediaTrack>& tracks, TagMap& tags);

// The parameters write_media_tracks reads for a track kind.
std::span<const std::string_view> media_block_fields(std::string_view kind);

// A raw value counts when it is neither empty nor the whole number 0 ("0",
// "00"). A fraction such as "0.000" is a measured value and counts.
bool media_value_present(std::string_view raw);

// Milliseconds, fraction dropped, as seconds with two decimals: "5.00 s".
std::string media_duration_text(std::string_view raw);
// Bits per second, fraction dropped, as whole kilobits (ties to even): "128 kbps".
std::string media_bit_rate_text(std::string_view raw);
// A byte count in the File group's size form: "1.50 KB".
std::string media_file_size_text(std::string_view raw);

}  // namespace tavrel
