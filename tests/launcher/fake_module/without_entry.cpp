// A loadable library that is not a viewer module: it lacks the entry point.

extern "C" int tavrel_viewer_version()
{
    return 0;
}
