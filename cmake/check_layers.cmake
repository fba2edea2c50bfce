# Fails when a file under src/<folder>/ includes a header of a folder that the
# table in layers.cmake does not give it. Run as a test:
#   cmake -DSOURCE_DIR=<path to src> -P cmake/check_layers.cmake
# Every #include "folder/..." must name the file's own folder or one listed on
# its folder's line; a folder without a line fails too.

cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/layers.cmake)

if(NOT IS_DIRECTORY "${SOURCE_DIR}")
  message(FATAL_ERROR "SOURCE_DIR is not a folder: '${SOURCE_DIR}'")
endif()

file(GLOB folders RELATIVE "${SOURCE_DIR}" LIST_DIRECTORIES true "${SOURCE_DIR}/*")
set(known "")
foreach(folder IN LISTS folders)
  if(IS_DIRECTORY "${SOURCE_DIR}/${folder}")
    list(APPEND known ${folder})
  endif()
endforeach()

set(faults "")
file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*.h" "${SOURCE_DIR}/*.cpp")
foreach(source IN LISTS sources)
  string(REGEX MATCH "^[^/]+" folder "${source}")
  if(NOT DEFINED allowed_${folder})
    list(APPEND faults "${folder}/ has no line in the layer table")
    continue()
  endif()
  file(STRINGS "${SOURCE_DIR}/${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"/]+/")
  foreach(line IN LISTS includes)
    string(REGEX MATCH "\"([^\"/]+)/[^\"]*\"" named "${line}")
    set(target "${CMAKE_MATCH_1}")
    if(target STREQUAL folder OR NOT target IN_LIST known)
      continue()  # its own folder, or not one of ours
    endif()
    if(NOT target IN_LIST allowed_${folder})
      list(APPEND faults "${source} includes ${named}: ${folder}/ may not use ${target}/")
    endif()
  endforeach()
endforeach()

list(REMOVE_DUPLICATES faults)
if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "Includes that point the wrong way:\n  ${text}")
endif()
message(STATUS "Every include of ${SOURCE_DIR} points down the layer table")
