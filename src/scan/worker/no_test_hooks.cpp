#include "scan/worker/serve.h"

namespace tavrel {

// The shipped worker reads every file it is given and nothing else; the
// test build links its hooks in place of this file.
TestHook worker_test_hook() { return nullptr; }

}  // namespace tavrel
