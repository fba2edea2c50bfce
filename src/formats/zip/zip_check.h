#pragma once

#include "formats/integrity_check.h"
#include "core/file_context.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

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

class ZipArchive;

// A package marked by a mimetype member (OpenDocument, EPUB): readers know
// it by its first bytes, that member stored first. Packagers that rewrite
// ZIP files for reproducible builds sort the members and may deflate it,
// and reading software still opens such a package by its manifest, so a
// misplaced, deflated or missing mimetype is a note, returned in words
// that call the package `whose` ("book", "package"). A mimetype whose text
// `accepts` refuses says the file is something else: `fail` is called with
// `wrong_type`, and is expected to throw.
std::vector<std::string> mimetype_member_notes(const ZipArchive& zip, std::string_view whose,
                                               const std::function<bool(const std::string&)>& accepts,
                                               const std::string& wrong_type,
                                               const std::function<void(const std::string&)>& fail);

// The member test's warning with the package's notes after it, one sentence
// begun with a capital.
std::string package_warning(std::string warning, const std::vector<std::string>& notes);

// The member test as the ZIP link of the chain: healthy when nothing is
// damaged, with a warning when some members could not be tested.
CheckOutcome check_zip(FileContext& file);

}  // namespace tavrel
