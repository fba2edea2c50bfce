#pragma once

#include "formats/evidence.h"
#include "readers/zip_archive.h"

#include <string_view>

namespace tavrel {

// What a member test that found nothing damaged proved, each member being
// called a `unit` ("member", "part").
Evidence member_evidence(const ZipArchive& archive, const ZipMemberTest& test, std::string_view unit);

// What a member test that stopped at its first damaged member proved of the
// members before it; nothing when none of them was tested.
Evidence evidence_before_damage(const ZipArchive& archive, const ZipMemberTest& test, std::string_view unit);

}  // namespace tavrel
