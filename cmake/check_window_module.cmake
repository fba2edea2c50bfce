# Fails when the window's module (or any BINARY given) needs a reader's
# library or holds reader code. Run as a test:
#   cmake -DBINARY=<path> -P cmake/check_window_module.cmake
# The window shows what the scan workers read; a reader linked into it would
# load that library's code, and its start-up cost, into every window.

cmake_minimum_required(VERSION 3.25)

if(NOT EXISTS "${BINARY}")
  message(FATAL_ERROR "BINARY does not exist: '${BINARY}'")
endif()

# The readers' libraries, by the start of their sonames.
set(reader_libraries archive tiff jpeg turbojpeg png16 pugixml mediainfo zen exiv2 poppler qpdf zip
    avformat avcodec avutil tomlplusplus lzma zstd bz2)
# Names only reader code defines.
set(reader_symbols plan_preview ZipArchive TarArchive read_image_header run_ultra_engine
    run_integrity_engine PdfReader WorkbookReader)

execute_process(COMMAND readelf --dynamic --wide "${BINARY}"
                OUTPUT_VARIABLE dynamic RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "readelf could not read ${BINARY}")
endif()
execute_process(COMMAND nm --demangle --defined-only "${BINARY}"
                OUTPUT_VARIABLE symbols RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "nm could not read ${BINARY}")
endif()

set(faults "")
string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*\\[[^]\n]+\\]" needed "${dynamic}")
foreach(entry IN LISTS needed)
  string(REGEX REPLACE ".*\\[(.*)\\]" "\\1" soname "${entry}")
  foreach(library IN LISTS reader_libraries)
    if(soname MATCHES "^lib${library}[.-]")
      list(APPEND faults "needs ${soname}")
    endif()
  endforeach()
endforeach()
foreach(symbol IN LISTS reader_symbols)
  if(symbols MATCHES "tavrel::${symbol}[^A-Za-z0-9_]")
    list(APPEND faults "holds tavrel::${symbol}")
  endif()
endforeach()

if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "${BINARY} links reader code:\n  ${text}")
endif()
message(STATUS "${BINARY} links no reader")
