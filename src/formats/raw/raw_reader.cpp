#include "formats/raw/raw_reader.h"

#include "core/content_file.h"
#include "readers/library_module.h"

namespace tavrel {

const RawModule& raw_module()
{
    return module_table<RawModule>(RAW_MODULE_FILE, RAW_MODULE_ENTRY);
}

const RawFile& raw_file(FileContext& file)
{
    return file.shared<RawFile>([&] {
        // FIFOs and devices are refused before LibRaw opens anything.
        { ContentFile refuse_special(file.path()); }
        return raw_module().inspect(file.path());
    });
}

}  // namespace tavrel
