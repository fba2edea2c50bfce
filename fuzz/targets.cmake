# The fuzz targets, for the fuzzing build and for the replay in the normal
# build alike (CMakeLists.txt): what each links, and the reader modules it
# reaches.
tavrel_fuzzer(utf8 tavrel_fuzz_core)
tavrel_fuzzer(text_counts tavrel_fuzz_core)
tavrel_fuzzer(json_parser tavrel_fuzz_formats)
tavrel_fuzzer(csv_reader tavrel_fuzz_formats)
tavrel_fuzzer(toml_document tavrel_fuzz_formats)
tavrel_fuzzer(xml_part tavrel_fuzz_formats PkgConfig::ZLIB)
# The OOXML target builds its packages from the tests' part templates.
target_include_directories(fuzz_xml_part PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
tavrel_fuzzer(zip_archive tavrel_fuzz_readers)
tavrel_fuzzer(image_checks tavrel_fuzz_readers)
tavrel_fuzzer(image_header tavrel_fuzz_readers)
tavrel_fuzzer(pdf_tail tavrel_fuzz_formats)
tavrel_fuzzer(pdf_structure tavrel_fuzz_formats)
tavrel_fuzzer(media_decoder tavrel_fuzz_readers)
tavrel_fuzzer(camera_raw tavrel_fuzz_formats)

tavrel_fuzz_reader_module(tavrel-image SOURCES readers/modules/image_qt.cpp LIBRARIES Qt6::Gui FOR image_header)
tavrel_fuzz_reader_module(tavrel-zip SOURCES readers/modules/zip_libzip.cpp LIBRARIES PkgConfig::LIBZIP FOR zip_archive xml_part)
tavrel_fuzz_reader_module(tavrel-pdf SOURCES formats/pdf/modules/pdf_reader_poppler.cpp formats/pdf/modules/pdf_structure_qpdf.cpp
  LIBRARIES tavrel_fuzz_core PkgConfig::POPPLER PkgConfig::LIBQPDF FOR pdf_structure)
# clang (14 to 16 alike) cannot compile qpdf 11's JSON.hh as C++20 against
# libstdc++ 12: a defaulted destructor in it needs a class not yet complete.
if(TARGET tavrel_fuzz_module_tavrel-pdf)
  set_source_files_properties(${CMAKE_SOURCE_DIR}/src/formats/pdf/modules/pdf_structure_qpdf.cpp
    TARGET_DIRECTORY tavrel_fuzz_module_tavrel-pdf PROPERTIES COMPILE_OPTIONS -std=c++17)
endif()
tavrel_fuzz_reader_module(tavrel-media-decoder SOURCES readers/modules/media_decoder_libav.cpp
  LIBRARIES tavrel_fuzz_core PkgConfig::LIBAV FOR media_decoder)
tavrel_fuzz_reader_module(tavrel-raw SOURCES formats/raw/modules/raw_libraw.cpp
  LIBRARIES PkgConfig::LIBRAW PkgConfig::LIBJPEG OpenMP::OpenMP_CXX FOR camera_raw)
