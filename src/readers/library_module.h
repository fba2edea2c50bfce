#pragma once

#include <mutex>
#include <string>

namespace tavrel {

// Loads one of this program's own modules (a shared object built beside the
// worker) and returns the address of its entry point. The module is looked
// for beside the running program, then in ../lib/tavrel relative to it, the
// way the launcher finds the viewer module. Throws with the loader's own
// message (dlerror's text) when no folder holds a module that loads and has
// the entry. A module that has loaded stays loaded for the life of the
// process: the libraries behind it start threads and register exit handlers
// that must not outlive their code.
//
// Loading works in a confined worker too: opening and mapping a library are
// reads, which its Landlock rules leave allowed everywhere; their execute
// right is checked when a program is started, not when a file is mapped
// executable, and its system-call filter refuses neither open nor mmap.
void* load_library_module(const std::string& file_name, const char* entry_name);

// The table of functions that a module's entry point returns, loaded by the
// first call and kept for the process. A failed load leaves nothing behind,
// so the next call tries again and throws the loader's message too.
// `after_load` runs once the library is mapped, before its entry is called.
template <class Table>
const Table& module_table(const std::string& file_name, const char* entry_name, void (*after_load)() = nullptr)
{
    static std::once_flag loaded;
    static const Table* table = nullptr;
    std::call_once(loaded, [&] {
        const auto entry = reinterpret_cast<const Table* (*)()>(load_library_module(file_name, entry_name));
        if (after_load)
            after_load();
        table = entry();
    });
    return *table;
}

}  // namespace tavrel
