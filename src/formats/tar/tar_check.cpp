#include "formats/tar/tar_check.h"

#include "formats/tar/tar_evidence.h"
#include "readers/tar_archive.h"

namespace tavrel {

CheckOutcome check_tar(FileContext& file)
{
    const TarContents& contents = tar_contents(file);  // throws on any damage, the trailer included
    CheckOutcome outcome = healthy("TAR archive stream readable.");
    outcome.evidence = tar_evidence(file.path(), contents.names.size());
    return outcome;
}

}  // namespace tavrel
