/*
 * Uses Linux Landlock to take rights away from the calling thread. The kernel's ABI version
 * decides which rights go into the ruleset. No allow rule is ever added to it, so each handled
 * right is denied everywhere. The outcome starts as all zero and false and is filled in step by
 * step, so an early return reports just what was reached.
 */
#include "core/landlock.h"

#include <cstddef>
#include <cstdint>
#include <linux/landlock.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tavrel {
namespace {

// The ruleset attribute as newer kernels know it; Debian's headers stop at
// the file-system rights, and the kernel takes the prefix it understands.
struct RulesetAttr {
    std::uint64_t handled_access_fs;
    std::uint64_t handled_access_net;
    std::uint64_t scoped;
};

constexpr std::uint64_t FS_EXECUTE = 1ULL << 0;
constexpr std::uint64_t FS_WRITE_FILE = 1ULL << 1;
constexpr std::uint64_t FS_READ_FILE = 1ULL << 2;
constexpr std::uint64_t FS_READ_DIR = 1ULL << 3;
// Bits 4 to 12: removing and making every kind of entry.
constexpr std::uint64_t FS_REMOVE_AND_MAKE = ((1ULL << 13) - 1) & ~((1ULL << 4) - 1);
constexpr std::uint64_t FS_REFER = 1ULL << 13;
constexpr std::uint64_t FS_TRUNCATE = 1ULL << 14;
constexpr std::uint64_t FS_IOCTL_DEV = 1ULL << 15;
constexpr std::uint64_t NET_BIND_TCP = 1ULL << 0;
constexpr std::uint64_t NET_CONNECT_TCP = 1ULL << 1;
constexpr std::uint64_t SCOPE_ABSTRACT_UNIX_SOCKET = 1ULL << 0;
constexpr std::uint64_t SCOPE_SIGNAL = 1ULL << 1;

}  // namespace

LandlockOutcome restrict_this_thread(const LandlockRules& rules)
{
    LandlockOutcome outcome;
    const long abi = ::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
    if (abi < 1)
        return outcome;
    outcome.abi = abi;
    RulesetAttr attr{};
    attr.handled_access_fs = FS_EXECUTE | FS_WRITE_FILE | FS_REMOVE_AND_MAKE;
    // Without this, files can still be opened for reading while writing, creating, removing and
    // executing are denied.
    if (rules.deny_reading)
        attr.handled_access_fs |= FS_READ_FILE | FS_READ_DIR;
    if (abi >= 2)
        attr.handled_access_fs |= FS_REFER;
    if (abi >= 3)
        attr.handled_access_fs |= FS_TRUNCATE;
    if (abi >= 5 && rules.deny_reading)
        attr.handled_access_fs |= FS_IOCTL_DEV;
    // The size covers the fields this ABI knows: 8 bytes below 4, 16 for 4 and 5, 24 from 6 on.
    std::size_t size = sizeof attr.handled_access_fs;
    if (abi >= 4) {
        attr.handled_access_net = NET_BIND_TCP | NET_CONNECT_TCP;
        size = offsetof(RulesetAttr, scoped);
    }
    if (abi >= 6) {
        attr.scoped = SCOPE_ABSTRACT_UNIX_SOCKET | (rules.scope_signals ? SCOPE_SIGNAL : 0);
        size = sizeof attr;
    }
    const long ruleset = ::syscall(SYS_landlock_create_ruleset, &attr, size, 0);
    if (ruleset < 0)
        return outcome;
    // The order matters: without no_new_privs the kernel refuses an unprivileged restrict call.
    // The flag cannot be cleared again, so it stays set even if the second call fails.
    outcome.paths = ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
                    ::syscall(SYS_landlock_restrict_self, ruleset, 0) == 0;
    ::close(static_cast<int>(ruleset));
    outcome.network = outcome.paths && abi >= 4;
    return outcome;
}

}  // namespace tavrel
