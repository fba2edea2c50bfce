// Stand-in for the viewer module: reports what the launcher handed it, and
// whether the restart mark reached it, then ends with a status of its own.

#include <cstdio>
#include <cstdlib>

extern "C" int tavrel_viewer_main(int argc, char** argv, bool has_docx, bool has_toml)
{
    std::printf("argc=%d\n", argc);
    for (int i = 0; i < argc; ++i)
        std::printf("argv[%d]=%s\n", i, argv[i]);
    std::printf("has_docx=%d\nhas_toml=%d\n", has_docx, has_toml);
    const char* mark = std::getenv("TAVREL_BOOTSTRAP_RESTARTED");
    std::printf("mark=%s\n", mark ? mark : "(unset)");
    return 42;
}
