// tavrel-inspect: the window's engines without the window, one JSON line per
// file on standard output, for scripts, tests and benchmarks.

#include "core/json_text.h"
#include "engine/engine.h"
#include "integrity/integrity.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view USAGE = "usage: tavrel-inspect FILE...\n";

int usage_error(std::string_view problem)
{
    std::fprintf(stderr, "tavrel-inspect: %.*s\n%.*s", static_cast<int>(problem.size()),
                 problem.data(), static_cast<int>(USAGE.size()), USAGE.data());
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> files;
    bool options_done = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (!options_done && arg == "--") {
            options_done = true;
        } else if (!options_done && arg.size() > 1 && arg[0] == '-') {
            return usage_error("unknown option " + std::string(arg));
        } else {
            files.emplace_back(arg);
        }
    }
    if (files.empty())
        return usage_error("no FILE given");

    const tavrel::Availability flags{};  // both readers are linked in
    std::string line;
    for (const std::string& file : files) {
        line.clear();
        line += "{\"file\":";
        tavrel::append_json_string(line, file);
        line += ",\"metadata\":";
        tavrel::append_json_object(line, tavrel::run_ultra_engine(file, flags));
        line += ",\"integrity\":";
        tavrel::append_json_object(line, tavrel::run_integrity_engine(file, flags));
        line += "}\n";
        std::fwrite(line.data(), 1, line.size(), stdout);
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
