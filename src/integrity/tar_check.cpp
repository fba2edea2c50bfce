/*
 * Takes the archive through a full walk whose callback does nothing; only an exception fails it.
 */
#include "integrity/tar_check.h"

#include "readers/tar_archive.h"

namespace tavrel {

CheckOutcome check_tar(FileContext& file)
{
    const std::string& path = file.path();
    walk_tar(path, TarWalk::full, [](const std::string&) {});
    return healthy("TAR archive stream readable.");
}

}  // namespace tavrel
