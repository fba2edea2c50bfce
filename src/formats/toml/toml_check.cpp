#include "formats/toml/toml_check.h"

#include "formats/toml/toml_document.h"

namespace tavrel {

CheckOutcome check_toml(FileContext& file)
{
    (void)shared_toml_keys(file);
    return healthy("TOML parsed without errors.");
}

}  // namespace tavrel
