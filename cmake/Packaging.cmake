# Installation in the Debian layout and the .deb built from it by CPack.
#
#   cmake --install build --prefix /usr      (or: bash scripts/package.sh)
#
# The programs go to bin/, the window module and the scan worker to the
# private lib/tavrel/ where the launcher and the scan client look for them
# (../lib/tavrel/ from their own folder), and the desktop entry, the theme
# icons (which are also the window's icon once installed), AppStream metadata
# and manual pages to share/.

include(GNUInstallDirs)
find_package(Qt6 6.4 REQUIRED COMPONENTS Svg)
target_link_libraries(tavrel-make-icon PRIVATE Qt6::Svg)

set(TAVREL_MODULE_INSTALL_DIR lib/tavrel)  # must match the launcher's INSTALLED_MODULE_FOLDER
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# Theme icons and compressed manual pages, made by the build.
set(packaging_out ${CMAKE_BINARY_DIR}/packaging)
set(theme_icons ${packaging_out}/icons/tavrel-viewer.svg)
add_custom_command(OUTPUT ${packaging_out}/icons/tavrel-viewer.svg
  COMMAND ${CMAKE_COMMAND} -E make_directory ${packaging_out}/icons
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
          $<TARGET_FILE:tavrel-make-icon> --svg ${packaging_out}/icons/tavrel-viewer.svg
  DEPENDS tavrel-make-icon
  COMMENT "Drawing the scalable theme icon")
foreach(size 48 128 256)
  add_custom_command(OUTPUT ${packaging_out}/icons/tavrel-viewer-${size}.png
    COMMAND ${CMAKE_COMMAND} -E make_directory ${packaging_out}/icons
    COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
            $<TARGET_FILE:tavrel-make-icon> --png ${size} ${packaging_out}/icons/tavrel-viewer-${size}.png
    DEPENDS tavrel-make-icon
    COMMENT "Drawing the ${size} px theme icon")
  list(APPEND theme_icons ${packaging_out}/icons/tavrel-viewer-${size}.png)
endforeach()
set(compressed_docs)
foreach(page tavrel-viewer.1 tavrel-inspect.1 tavrel-batch.1)
  add_custom_command(OUTPUT ${packaging_out}/${page}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${packaging_out}
    COMMAND gzip -n -9 -c ${CMAKE_SOURCE_DIR}/data/man/${page} > ${packaging_out}/${page}.gz
    DEPENDS ${CMAKE_SOURCE_DIR}/data/man/${page}
    COMMENT "Compressing ${page}")
  list(APPEND compressed_docs ${packaging_out}/${page}.gz)
endforeach()
# A native package (no Debian revision) names its changelog changelog.gz.
add_custom_command(OUTPUT ${packaging_out}/changelog.gz
  COMMAND gzip -n -9 -c ${CMAKE_SOURCE_DIR}/data/debian/changelog > ${packaging_out}/changelog.gz
  DEPENDS ${CMAKE_SOURCE_DIR}/data/debian/changelog
  COMMENT "Compressing the package changelog")
list(APPEND compressed_docs ${packaging_out}/changelog.gz)
add_custom_target(tavrel_packaging_files ALL DEPENDS ${theme_icons} ${compressed_docs})

install(TARGETS tavrel-viewer tavrel-inspect tavrel-batch RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS tavrel_viewer_module LIBRARY DESTINATION ${TAVREL_MODULE_INSTALL_DIR}
        NAMELINK_SKIP)
# The scan service's worker is started by tavrel-inspect, never by a user.
install(TARGETS tavrel-scan-worker RUNTIME DESTINATION ${TAVREL_MODULE_INSTALL_DIR})
# Beside the worker, which alone loads it (its run path is its own folder).
install(TARGETS tavrel_offline_curl LIBRARY DESTINATION ${TAVREL_MODULE_INSTALL_DIR} NAMELINK_SKIP)
install(FILES ${CMAKE_SOURCE_DIR}/data/tavrel-viewer.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/data/org.tavrel.Viewer.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${packaging_out}/icons/tavrel-viewer.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size 48 128 256)
  install(FILES ${packaging_out}/icons/tavrel-viewer-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME tavrel-viewer.png)
endforeach()
install(FILES ${packaging_out}/tavrel-viewer.1.gz ${packaging_out}/tavrel-inspect.1.gz
              ${packaging_out}/tavrel-batch.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_SOURCE_DIR}/data/debian/copyright ${packaging_out}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tavrel)

# The package. dpkg-shlibdeps finds the libraries the programs link; the
# plug-ins they load by themselves are named here: Qt's image formats (TIFF,
# WebP, SVG) and GStreamer's demuxers, decoders and sinks for playback.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tavrel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# No list address exists yet: set TAVREL_DEB_MAINTAINER to the real one.
set(TAVREL_DEB_MAINTAINER "Tavrel developers <tavrel@localhost>" CACHE STRING
    "Maintainer field of the Debian package")
set(CPACK_PACKAGE_CONTACT "${TAVREL_DEB_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop inspector of file metadata, content and integrity")
set(CPACK_PACKAGE_DESCRIPTION
"Tavrel gathers files into a list and shows for the selected one a grouped
tree of its metadata (file facts, media streams, EXIF and GPS, office
document and PDF properties, JSON, TOML, CSV, text and archive structure),
a live preview of its content, and the verdict of a strict format-specific
integrity check. tavrel-inspect prints the same results as JSON lines;
tavrel-batch runs it over one list as a Slurm job array and merges the parts.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
list(JOIN TAVREL_FONT_PACKAGES ", " tavrel_font_depends)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "qt6-image-formats-plugins, libqt6svg6, gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, gstreamer1.0-libav, gstreamer1.0-alsa, ${tavrel_font_depends}")
# What playback and the window load beyond the Depends: the ugly plug-ins
# play WMA, AMR and DVD video, the bad ones AIFF and MPEG transport streams;
# qt6-wayland gives a native window in a Wayland session.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gstreamer1.0-plugins-ugly, gstreamer1.0-plugins-bad, qt6-wayland")
# tavrel-batch drives sbatch, squeue and sacct where a cluster has them.
# xdg-utils opens map links and folders in the desktop's programs; every
# desktop has it already, and as a recommendation it brings Perl along.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "slurm-client, xdg-utils")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)

if(BUILD_TESTING)
  add_test(NAME packaging.desktop_entry_and_metainfo_validate
           COMMAND bash ${CMAKE_SOURCE_DIR}/tests/packaging/check_desktop_entry.sh ${CMAKE_SOURCE_DIR})
  add_test(NAME packaging.installed_layout_runs
           COMMAND bash ${CMAKE_SOURCE_DIR}/tests/packaging/check_install.sh ${CMAKE_BINARY_DIR})
  # Manual pages render without a warning.
  foreach(page tavrel-viewer.1 tavrel-inspect.1 tavrel-batch.1)
    add_test(NAME packaging.man_page_${page}
             COMMAND sh -c "out=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l -Tutf8 -Z \"$0\" 2>&1 >/dev/null) && test -z \"$out\" || { echo \"$out\"; exit 1; }"
                     ${CMAKE_SOURCE_DIR}/data/man/${page})
  endforeach()
endif()
