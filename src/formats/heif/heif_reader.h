#pragma once

#include "core/file_context.h"
#include "formats/heif/modules/heif_module.h"

namespace tavrel {

// The HEIF module, loaded by the first HEIC or AVIF file a process meets.
const HeifModule& heif_module();

// The file's container, images and primary image, read once for the
// metadata block and the preview.
const HeifFile& heif_file(FileContext& file);

}  // namespace tavrel
