#pragma once

#include "core/file_context.h"
#include "formats/raw/modules/raw_module.h"

namespace tavrel {

// The camera raw module, loaded by the first raw file a process meets.
const RawModule& raw_module();

// The file's identification, read once for the metadata block.
const RawFile& raw_file(FileContext& file);

}  // namespace tavrel
