#include "formats/executable/executable_content.h"

#include "core/content_file.h"

#include <sys/stat.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace tavrel {
namespace {

// Enough for the DOS header and the PE signature it points at in every
// executable a linker writes.
constexpr std::size_t HEAD_BYTES = 4096;

std::uint32_t little_endian_32(const char* bytes)
{
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    return std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24;
}

bool is_elf(std::string_view head) { return head.starts_with("\x7f" "ELF"); }

// "MZ" alone starts many a text; a Windows program also has the PE
// signature where its DOS header says.
bool is_pe(std::string_view head)
{
    if (!head.starts_with("MZ") || head.size() < 0x40)
        return false;
    const std::uint32_t pe_at = little_endian_32(head.data() + 0x3C);
    return pe_at <= head.size() - 4 && head.substr(pe_at, 4) == std::string_view("PE\0\0", 4);
}

bool is_mach_o(std::string_view head)
{
    constexpr std::array<std::string_view, 5> MAGICS = {
        std::string_view("\xfe\xed\xfa\xce", 4), std::string_view("\xce\xfa\xed\xfe", 4),
        std::string_view("\xfe\xed\xfa\xcf", 4), std::string_view("\xcf\xfa\xed\xfe", 4),
        std::string_view("\xca\xfe\xba\xbe", 4)};  // the universal binary of several
    for (std::string_view magic : MAGICS)
        if (head.starts_with(magic))
            return true;
    return false;
}

}  // namespace

bool is_executable_content(const std::string& path)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    std::string head(HEAD_BYTES, '\0');
    try {
        ContentFile file(path);
        head.resize(file.read_full(head.data(), head.size()));
    } catch (const std::exception&) {
        return false;
    }
    if (is_elf(head) || is_pe(head) || is_mach_o(head))
        return true;
    return head.starts_with("#!") && (status.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
}

}  // namespace tavrel
