// The sanitizers' defaults for the worker, read before main runs. The
// worker's environment holds none of the caller's sanitizer options.

#ifdef TAVREL_SANITIZE_ADDRESS
// Without the address-space limit (scan/sanitizer_build.h), a request the
// machine cannot meet fails the way it does under the limit, with bad_alloc
// or a null from malloc that the readers already handle, instead of ending
// the worker in a report about the request's size. Leaks are not looked
// for: the supervisor kills its workers, so none reaches its exit handlers.
extern "C" const char* __asan_default_options()
{
    return "allocator_may_return_null=1:detect_leaks=0";
}
#endif

#ifdef TAVREL_SANITIZER_LOG_DIR
// A report in the worker's log says where the fault was reached from.
extern "C" const char* __ubsan_default_options()
{
    return "print_stacktrace=1";
}
#endif
