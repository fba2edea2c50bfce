#include "scan/worker/preload.h"

#include "formats/heif/modules/heif_module.h"
#include "formats/jxl/modules/jxl_module.h"
#include "formats/pdf/modules/pdf_module.h"
#include "formats/raw/modules/raw_module.h"
#include "readers/content_identity.h"
#include "readers/exif_reader.h"
#include "readers/image_reader.h"
#include "readers/library_module.h"
#include "readers/media_info.h"
#include "readers/modules/media_decoder_module.h"
#include "readers/modules/sha256_module.h"
#include "readers/modules/zip_module.h"

namespace tavrel {

namespace {

// The same call as each reader's own first use (the same module table, the
// same file and entry), so that the reader later finds it loaded.
template <class Table>
void load_module(const char* file_name, const char* entry_name)
{
    (void)module_table<Table>(file_name, entry_name);
}

// One preload each: a module or a library's set-up. None may start a thread.
using Preload = void (*)();
constexpr Preload PRELOADS[] = {
    prepare_media_library,
    prepare_exiv2,
    load_image_module,
    [] { load_module<PdfModule>(PDF_MODULE_FILE, PDF_MODULE_ENTRY); },
    [] { load_module<ZipModule>(ZIP_MODULE_FILE, ZIP_MODULE_ENTRY); },
    [] { load_module<HeifModule>(HEIF_MODULE_FILE, HEIF_MODULE_ENTRY); },
    [] { load_module<JxlModule>(JXL_MODULE_FILE, JXL_MODULE_ENTRY); },
    [] { load_module<RawModule>(RAW_MODULE_FILE, RAW_MODULE_ENTRY); },
    [] { load_module<Sha256Module>(SHA256_MODULE_FILE, SHA256_MODULE_ENTRY); },
    // libav with the codec libraries behind it: two thirds of the loading
    // time (about 50 ms) and of the pages the workers share.
    [] { load_module<MediaDecoderModule>(MEDIA_DECODER_MODULE_FILE, MEDIA_DECODER_MODULE_ENTRY); },
    // libmagic's database, which every file's identification reads.
    preload_content_identity,
    // Further preloads go here, one line each: a library's database or
    // tables that every worker would otherwise read for itself, as long as
    // loading them opens no file of a scan and starts no thread.
};

}  // namespace

void preload_libraries()
{
    for (const Preload preload : PRELOADS) {
        try {
            preload();
        } catch (const std::exception&) {
            // The worker meets the same failure on first use and reports it
            // in the file's own words.
        }
    }
}

}  // namespace tavrel
