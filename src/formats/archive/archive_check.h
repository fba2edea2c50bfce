#pragma once

#include "core/file_context.h"
#include "formats/integrity_check.h"

namespace tavrel {

// Every member read to its end against the archive's own CRCs. Healthy when
// all pass; "ENCRYPTED 🔒" when a member (or the member list) is password-
// protected and nothing readable is damaged; throws "First bad file: ..."
// for the first damaged member and libarchive's message for damaged headers
// or a file that is no such archive.
CheckOutcome check_seven_zip(FileContext& file);
CheckOutcome check_rar(FileContext& file);

}  // namespace tavrel
