#include "formats/tar/tar_check.h"

#include "readers/tar_archive.h"

namespace tavrel {

CheckOutcome check_tar(FileContext& file)
{
    (void)tar_contents(file);  // throws on any damage, the trailer included
    return healthy("TAR archive stream readable.");
}

}  // namespace tavrel
