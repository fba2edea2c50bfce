#pragma once

#include "formats/integrity_check.h"
#include "core/file_context.h"

#include <string>

namespace tavrel {

// Tests every member of the file's ZIP container in directory order, local
// headers included (see ZipArchive::test_members). Throws "First bad file:
// {name}" for the first damaged member, and the reader's message for an
// archive it cannot read or that overlaps itself. Returns the warning that
// names members whose method cannot be decoded here, empty when every
// member was tested. Office packages run it before their own check.
// `proved`, when given, receives what the test covered, each member being
// called a `unit` ("member", "part").
std::string test_zip_members(FileContext& file, Evidence* proved = nullptr, std::string_view unit = "member");

// The member test as the ZIP link of the chain: healthy when nothing is
// damaged, with a warning when some members could not be tested.
CheckOutcome check_zip(FileContext& file);

}  // namespace tavrel
