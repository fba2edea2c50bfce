#include "formats/executable/executable_rows.h"

namespace tavrel {
namespace {

constexpr std::string_view EXECUTABLE[] = {"exe", "dll", "sys", "msi"};
constexpr std::string_view OTHER_EXECUTABLE[] = {"so", "pyd", "cmd"};

// The scan and the list know fewer executables than the preview refuses.
constexpr FormatRow ROWS[] = {
    {.name = "executable", .keys = EXECUTABLE, .icon = Icon::warning, .scan_blocked = true,
     .preview_blocked = true},
    {.name = "other executable", .keys = OTHER_EXECUTABLE, .icon = Icon::gear, .preview_blocked = true},
};


}  // namespace

const FormatRows EXECUTABLE_ROWS{"executable", ROWS};

}  // namespace tavrel
