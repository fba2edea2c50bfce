# Which folder of src/ may use which: arrows point one way, from a folder to
# those below it. The include test (cmake/check_layers.cmake) and the module
# links (CMakeLists.txt) are both held to this table; a new folder gets a line
# here before it is used.

#   folder          may use
set(allowed_core      "")  # nothing: core is the bottom
set(allowed_readers   core)
set(allowed_formats   core readers)
set(allowed_engine    core readers formats)
set(allowed_integrity core readers formats)
set(allowed_preview   core readers formats)
set(allowed_scan      core readers formats engine integrity preview)
set(allowed_inspector core preview scan)
set(allowed_cli       core formats engine integrity preview scan)
set(allowed_app       core readers formats engine integrity preview scan inspector)
