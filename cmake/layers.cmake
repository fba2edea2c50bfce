# Which folder of src/ may use which: arrows point one way, from a folder to
# those below it. The include test (cmake/check_layers.cmake) and the module
# links (CMakeLists.txt) are both held to this table; a new folder gets a line
# here before it is used.

#   folder          may use
set(allowed_core      "")  # nothing: core is the bottom
set(allowed_readers   core)
set(allowed_engine    core readers)
set(allowed_integrity core readers)
set(allowed_preview   core readers)
set(allowed_scan      core readers engine integrity preview)
set(allowed_catalog   core scan)
set(allowed_inspector core preview scan)
set(allowed_cli       core engine integrity preview scan catalog)
set(allowed_app       core readers engine integrity preview scan inspector catalog)
