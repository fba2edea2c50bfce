#pragma once

#include <cstdio>
#include <functional>
#include <initializer_list>
#include <string>
#include <unistd.h>
#include <vector>

// Everything written to the given descriptors (1, 2 or both) while `work`
// runs, read back from the one file they were all redirected to.
inline std::string descriptor_output_of(std::initializer_list<int> descriptors,
                                        const std::function<void()>& work)
{
    std::fflush(stdout);
    std::fflush(stderr);
    char name[] = "/tmp/tavrel-console-XXXXXX";
    const int capture = ::mkstemp(name);
    std::vector<int> saved;
    for (const int descriptor : descriptors) {
        saved.push_back(::dup(descriptor));
        ::dup2(capture, descriptor);
    }
    work();
    std::fflush(stdout);
    std::fflush(stderr);
    std::size_t at = 0;
    for (const int descriptor : descriptors) {
        ::dup2(saved[at], descriptor);
        ::close(saved[at++]);
    }
    std::string text;
    char buffer[4096];
    ::lseek(capture, 0, SEEK_SET);
    for (ssize_t got; (got = ::read(capture, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(got));
    ::close(capture);
    ::unlink(name);
    return text;
}

// Everything written to standard output and standard error while `work` runs.
inline std::string console_output_of(const std::function<void()>& work)
{
    return descriptor_output_of({1, 2}, work);
}

// Only what `work` writes to standard output.
inline std::string stdout_output_of(const std::function<void()>& work) { return descriptor_output_of({1}, work); }
