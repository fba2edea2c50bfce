#include "formats/heif/heif_reader.h"

#include "core/content_file.h"
#include "readers/library_module.h"

namespace tavrel {

const HeifModule& heif_module()
{
    return module_table<HeifModule>(HEIF_MODULE_FILE, HEIF_MODULE_ENTRY);
}

const HeifFile& heif_file(FileContext& file)
{
    return file.shared<HeifFile>([&] {
        // FIFOs and devices are refused before libheif opens anything.
        { ContentFile refuse_special(file.path()); }
        return heif_module().inspect(file.path());
    });
}

}  // namespace tavrel
