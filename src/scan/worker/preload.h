#pragma once

namespace tavrel {

// Loads, in the worker template, what a worker would otherwise load on its
// first file of each kind: the readers' lazy modules and the one-time set-up
// of the libraries linked in. Every worker forked from the template then
// shares those pages with it, copy-on-write, and starts with them in place.
// Reads no file of a scan, and starts no thread (forking is only safe from
// a process that runs one); a loader that cannot load is left to the worker,
// which then loads it on first use and fails with the loader's message.
void preload_libraries();

}  // namespace tavrel
