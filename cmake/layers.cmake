# Which folder of src/ may use which: arrows point one way, from a folder to
# those below it. The include test (cmake/check_layers.cmake) and the module
# links (CMakeLists.txt) are both held to this table; a new folder gets a line
# here before it is used. The window's folders (inspector, app) use no
# reader: from formats/ the app takes only the format table's rows, for its icons,
# and a test reads the window module for reader code.

#   folder          may use
set(allowed_core      "")  # nothing: core is the bottom
set(allowed_model     core)
set(allowed_readers   core)
set(allowed_formats   core readers model)
set(allowed_engine    core model readers formats)
set(allowed_integrity core model readers formats)
set(allowed_preview   core model readers formats)
set(allowed_scan      core model readers formats engine integrity preview)
set(allowed_catalog   core scan)
set(allowed_inspector core model scan)
set(allowed_cli       core model formats engine integrity preview scan catalog)
set(allowed_app       core model formats scan inspector catalog)
