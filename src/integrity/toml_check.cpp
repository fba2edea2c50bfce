/*
 * Reads the file as strict UTF-8 and parses it, dropping the keys; only an exception means
 * failure.
 */
#include "integrity/toml_check.h"

#include "core/utf8.h"
#include "readers/toml_document.h"

namespace tavrel {

CheckOutcome check_toml(FileContext& file)
{
    const std::string& path = file.path();
    toml_top_level_keys(read_text_file(path, Utf8Mode::strict));
    return healthy("TOML parsed without errors.");
}

}  // namespace tavrel
