#include "formats/jxl/jxl_reader.h"

#include "core/content_file.h"
#include "readers/library_module.h"

namespace tavrel {

const JxlModule& jxl_module()
{
    return module_table<JxlModule>(JXL_MODULE_FILE, JXL_MODULE_ENTRY);
}

const JxlFile& jxl_file(FileContext& file)
{
    return file.shared<JxlFile>([&] {
        // FIFOs and devices are refused before libjxl reads anything.
        { ContentFile refuse_special(file.path()); }
        return jxl_module().inspect(file.path());
    });
}

}  // namespace tavrel
