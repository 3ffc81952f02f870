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

# libmpg123 and expat are opened with dlopen (on the first MP3, the first
# DAT file), so dpkg-shlibdeps cannot see them: depend on the packages that
# hold them by name, as their shlibs files state the dependency.
function(depend_by_name soname library fallback result)
  set(depends "${fallback}")
  execute_process(COMMAND dpkg-query -S "*/${soname}" OUTPUT_VARIABLE owner ERROR_QUIET)
  if(owner MATCHES "^([^:]+:[^:]+):")
    execute_process(COMMAND dpkg-query --control-show ${CMAKE_MATCH_1} shlibs OUTPUT_VARIABLE shlibs ERROR_QUIET)
    if(shlibs MATCHES "${library} ([^\n]+)")
      set(depends "${CMAKE_MATCH_1}")
    endif()
  endif()
  set(${result} "${depends}" PARENT_SCOPE)
endfunction()
depend_by_name(libmpg123.so.0 "libmpg123 0" libmpg123-0 mpg123_depends)
depend_by_name(libexpat.so.1 "libexpat 1" libexpat1 expat_depends)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${mpg123_depends}, ${expat_depends}")
# Qt's SVG plugin draws the icon in the windows; the database tools of the
# desktop pick up the MIME type and the menu entry.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libqt6svg6, shared-mime-info, desktop-file-utils")

include(CPack)
