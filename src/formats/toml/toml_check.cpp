/*
 * Runs the shared TOML parse only for its exceptions: the keys are discarded, and reaching the
 * next statement means success.
 */
#include "formats/toml/toml_check.h"

#include "formats/toml/toml_document.h"

namespace tavrel {

CheckOutcome check_toml(FileContext& file)
{
    (void)shared_toml_keys(file);
    CheckOutcome outcome = healthy("TOML parsed without errors.");
    outcome.evidence = whole_text_parsed(file.path(), "the whole text parsed as TOML; TOML stores no checksum");
    return outcome;
}

}  // namespace tavrel
