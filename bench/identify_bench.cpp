// Identification by content alone, in process: the time libmagic takes per
// file over the files named on the command line (or listed, one a line, on
// standard input), split into text and everything else, for both depths of
// its text tests. The database is loaded before the clock starts, as a
// worker does it once for its whole life.
//
//   build/bin/tavrel-bench-identify FILE...     find DIR -type f | build/bin/tavrel-bench-identify
#include "readers/content_identity.h"

#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    std::vector<std::string> paths(argv + 1, argv + argc);
    if (paths.empty())
        for (std::string line; std::getline(std::cin, line);)
            if (!line.empty())
                paths.push_back(line);
    tavrel::preload_content_identity();
    for (const auto depth : {tavrel::TextTests::skip, tavrel::TextTests::run}) {
        double text_ms = 0, other_ms = 0;
        std::size_t texts = 0, others = 0, failed = 0;
        for (const std::string& path : paths) {
            tavrel::FileContext file(path);
            const auto start = std::chrono::steady_clock::now();
            try {
                const bool text = tavrel::content_identity(file, depth).mime_type.starts_with("text/");
                const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
                (text ? text_ms : other_ms) += ms;
                ++(text ? texts : others);
            } catch (const std::exception&) {
                ++failed;
            }
        }
        std::printf("%s text tests: %zu text files %.3f ms each, %zu others %.3f ms each, %zu failed\n",
                    depth == tavrel::TextTests::skip ? "without" : "with", texts, texts ? text_ms / texts : 0.0,
                    others, others ? other_ms / others : 0.0, failed);
    }
}
