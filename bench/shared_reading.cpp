// What the shared reading context saves: the metadata engine, the integrity
// scan and the preview of every file run in this process, once each with a
// context of its own (every step opens and parses the file itself, as the
// program did before the context) and once over one context per file. Prints
// the time of both and fails when any report differs between them.
//
//   tavrel-bench-shared-reading [-n REPEATS] FILE...

#include "core/file_context.h"
#include "core/json_text.h"
#include "engine/engine.h"
#include "integrity/integrity.h"
#include "preview/preview_json.h"
#include "preview/preview_plan.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The three reports of one file as text.
std::string reports(tavrel::FileContext& metadata, tavrel::FileContext& integrity, tavrel::FileContext& preview)
{
    std::string out;
    tavrel::append_json_object(out, tavrel::describe_file(metadata));
    tavrel::append_json_object(out, tavrel::run_integrity_engine(integrity));
    tavrel::append_preview_json(out, tavrel::plan_preview(preview, {}));
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    int repeats = 3;
    int first = 1;
    if (argc > 2 && std::strcmp(argv[1], "-n") == 0) {
        repeats = std::max(1, std::atoi(argv[2]));
        first = 3;
    }
    const std::vector<std::string> files(argv + first, argv + argc);
    std::vector<std::string> separate(files.size()), shared(files.size());
    double separate_ms = 0, shared_ms = 0;
    for (int round = 0; round < repeats; ++round) {
        auto start = Clock::now();
        for (std::size_t i = 0; i < files.size(); ++i) {
            tavrel::FileContext metadata(files[i]), integrity(files[i]), preview(files[i]);
            separate[i] = reports(metadata, integrity, preview);
        }
        separate_ms += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        start = Clock::now();
        for (std::size_t i = 0; i < files.size(); ++i) {
            tavrel::FileContext file(files[i]);
            shared[i] = reports(file, file, file);
        }
        shared_ms += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
    int differing = 0;
    for (std::size_t i = 0; i < files.size(); ++i)
        if (separate[i] != shared[i]) {
            std::printf("differs: %s\n", files[i].c_str());
            ++differing;
        }
    std::printf("%zu files, %d rounds: a context per step %.1f ms, one context per file %.1f ms (%.2f times), "
                "%d reports differ\n",
                files.size(), repeats, separate_ms / repeats, shared_ms / repeats, shared_ms / separate_ms, differing);
    return differing == 0 ? 0 : 1;
}
