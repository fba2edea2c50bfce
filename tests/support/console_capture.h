#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <unistd.h>

// Everything written to standard output and standard error while `work`
// runs, read back from a file both were redirected to.
inline std::string console_output_of(const std::function<void()>& work)
{
    std::fflush(stdout);
    std::fflush(stderr);
    char name[] = "/tmp/tavrel-console-XXXXXX";
    const int capture = ::mkstemp(name);
    const int saved_out = ::dup(1);
    const int saved_err = ::dup(2);
    ::dup2(capture, 1);
    ::dup2(capture, 2);
    work();
    std::fflush(stdout);
    std::fflush(stderr);
    ::dup2(saved_out, 1);
    ::dup2(saved_err, 2);
    ::close(saved_out);
    ::close(saved_err);
    std::string text;
    char buffer[4096];
    ::lseek(capture, 0, SEEK_SET);
    for (ssize_t got; (got = ::read(capture, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(got));
    ::close(capture);
    ::unlink(name);
    return text;
}

