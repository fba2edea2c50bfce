#pragma once

#include "core/file_context.h"
#include "formats/jxl/modules/jxl_module.h"

namespace tavrel {

// The JPEG XL module, loaded by the first JPEG XL file a process meets.
const JxlModule& jxl_module();

// The file's headers and boxes, read once for the metadata block.
const JxlFile& jxl_file(FileContext& file);

}  // namespace tavrel
