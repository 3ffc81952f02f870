# The Debian package: cmake --build BUILD --target package writes
# BUILD/vziutil_VERSION_ARCH.deb. Configure BUILD with
# -DCMAKE_INSTALL_PREFIX=/usr: the program looks for its window module and
# decides where its settings live by the paths it was built for.

if(NOT CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  message(STATUS "Debian package: configure with -DCMAKE_INSTALL_PREFIX=/usr to build one (now ${CMAKE_INSTALL_PREFIX})")
endif()

set(VZI_PACKAGE_MAINTAINER "VZI Utility maintainers <maintainers@vziutil.invalid>"
  CACHE STRING "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vziutil)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "converter for VZI virtual CD-ROM images")
# The extended description, below the summary line.
set(CPACK_PACKAGE_DESCRIPTION "VZI Utility turns VZI images (one file with the data tracks of a CD, its
audio tracks as WAV files beside it) back into ISO/XA track files or a CUE
sheet with BIN files, verifies them against preservation-database hashes,
and packs ISO/raw track files, WAV/MP3 audio and CUE/BIN, CloneCD,
DiscJuggler, Nero, TOC and MDS disc images into new VZI images. It runs in
the terminal, or with Qt windows in a desktop session, in English and
Japanese.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VZI_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

# libmpg123 is opened with dlopen on the first MP3, so dpkg-shlibdeps cannot
# see it: depend on the package that holds it by name, as its shlibs file
# states the dependency.
set(mpg123_depends "libmpg123-0")
execute_process(COMMAND dpkg-query -S "*/libmpg123.so.0" OUTPUT_VARIABLE mpg123_owner ERROR_QUIET)
if(mpg123_owner MATCHES "^([^:]+:[^:]+):")
  execute_process(COMMAND dpkg-query --control-show ${CMAKE_MATCH_1} shlibs OUTPUT_VARIABLE mpg123_shlibs ERROR_QUIET)
  if(mpg123_shlibs MATCHES "libmpg123 0 ([^\n]+)")
    set(mpg123_depends "${CMAKE_MATCH_1}")
  endif()
endif()
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${mpg123_depends}")
# Qt's SVG plugin draws the icon in the windows; the database tools of the
# desktop pick up the MIME type and the menu entry.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libqt6svg6, shared-mime-info, desktop-file-utils")

include(CPack)
