#pragma once

#include "core/tag_map.h"
#include "core/file_context.h"
#include "readers/exif_reader.h"
#include "readers/image_reader.h"

#include <string>

namespace tavrel {

// Size, colour mode and format ("Image"), the reader's info entries
// ("ImageInfo"), EXIF tags ("EXIF") and the GPS position ("Location") of a
// raster image. Throws with the reader's message when the file cannot be
// read as one; EXIF that cannot be read is simply left out.
void image_block(FileContext& file, TagMap& tags);

// The EXIF tags ("EXIF") and the GPS position with its map link
// ("Location") the image block writes, for any family that finds EXIF.
void exif_rows(const std::vector<ExifTag>& exif, TagMap& tags);

// Degrees, minutes and seconds (the first three elements of a sequence of
// numbers) as decimal degrees: (d + m / 60) + s / 3600. Anything that is not
// such a sequence gives 0.0.
double convert_gps_to_degrees(const ExifValue& value);

// The text an info value shows. Byte strings are escaped so every byte stays
// recognisable: printable ASCII as itself, a backslash doubled, every other
// byte as \xNN in lower-case hex.
std::string image_info_text(const ImageInfoValue& value);

// The text an EXIF value shows: text as it is and byte strings as lenient
// UTF-8 (undecodable bytes dropped), integers in decimal, reals and
// rationals (their quotient; nan for a zero denominator) in shortest
// round-trip form, sequences as "(a, b, c)".
std::string exif_value_text(const ExifValue& value);

}  // namespace tavrel
