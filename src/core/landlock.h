#pragma once

namespace tavrel {

// What the calling thread may no longer do by path, with the kernel's
// Landlock. Every right is handled where the kernel knows it and granted
// nowhere; rights the kernel predates are simply not handled.
struct LandlockRules {
    // Also reading files, listing folders and device ioctls: nothing can be
    // opened by path at all. Otherwise only changing the file system and
    // starting programs are denied.
    bool deny_reading = false;
    // Signals to processes outside the domain, on top of abstract sockets.
    bool scope_signals = false;
};

struct LandlockOutcome {
    long abi = 0;          // 0: the kernel has no Landlock
    bool paths = false;    // the rules are in force
    bool network = false;  // and TCP binds and connections are denied too
};

// Restricts the calling thread, and the threads it starts from then on, to
// `rules`, setting no_new_privs as Landlock requires of an unprivileged
// caller. Abstract Unix sockets, TCP binds and connections are denied where
// the kernel can. Reports what holds; nothing where Landlock is missing.
LandlockOutcome restrict_this_thread(const LandlockRules& rules);

}  // namespace tavrel
