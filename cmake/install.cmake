# What an installation holds: the program under its command name with the old
# name as a link, the window module, the desktop entry and icon, the MIME type
# of .vzi (so a file manager knows it before anyone opens the settings
# window), the manual page, the shell completions and the software-centre
# metadata. Paths are relative to the prefix, so `cmake --install --prefix`
# and the Debian package place the same tree.

set(share ${CMAKE_CURRENT_SOURCE_DIR}/app/share)

# ---- the manual page: scdoc source, rendered and compressed at build time
find_program(SCDOC scdoc REQUIRED)
configure_file(${share}/vziutil.1.scd ${CMAKE_CURRENT_BINARY_DIR}/man/vziutil.1.scd @ONLY)
add_custom_command(OUTPUT man/vziutil.1 man/vziutil.1.gz
  COMMAND sh -c "'${SCDOC}' < vziutil.1.scd > vziutil.1 && gzip -9nc vziutil.1 > vziutil.1.gz"
  DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/man/vziutil.1.scd
  WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/man
  COMMENT "Manual page vziutil(1)" VERBATIM)
add_custom_target(manual_page ALL DEPENDS man/vziutil.1 man/vziutil.1.gz)

# A Debian changelog, as a package's documentation folder must hold one.
add_custom_command(OUTPUT doc/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory doc
  COMMAND sh -c "gzip -9nc '${share}/changelog' > doc/changelog.gz"
  DEPENDS ${share}/changelog VERBATIM)
add_custom_target(changelog ALL DEPENDS doc/changelog.gz)

# A symbolic link made at install time (under DESTDIR when one is given).
function(install_link target name destination)
  install(CODE "
    set(dir \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${destination}\")
    message(STATUS \"Installing: \${dir}/${name} -> ${target}\")
    file(CREATE_LINK ${target} \"\${dir}/${name}\" SYMBOLIC)")
endfunction()

install(TARGETS VZIUtil RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install_link(vziutil VZIUtil ${CMAKE_INSTALL_BINDIR})
install(TARGETS vziutil-windows LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/vziutil)

install(FILES ${share}/vziutil.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${share}/vziutil.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${share}/vziutil-mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages RENAME vziutil.xml)
install(FILES ${share}/org.vziutil.VZIUtil.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

install(FILES ${CMAKE_CURRENT_BINARY_DIR}/man/vziutil.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install_link(vziutil.1.gz VZIUtil.1.gz ${CMAKE_INSTALL_MANDIR}/man1)

# bash-completion loads a command's completion from a file named after it.
install(FILES ${share}/completion/vziutil.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
  RENAME vziutil)
install_link(vziutil VZIUtil ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(FILES ${share}/completion/_vziutil DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)

install(FILES ${share}/copyright ${CMAKE_CURRENT_BINARY_DIR}/doc/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vziutil)
