# The Debian package: CPack's DEB generator over the install rules, in the
# layout Debian gives games (configure with -DQUIBBO_DEBIAN_LAYOUT=ON and an
# install prefix of /usr; scripts/package does both). Depends come from the
# executable's real shared libraries, plus the HUD's font.
set(QUIBBO_MAINTAINER "Quibbo-Game developers <quibbo@quibbo.de>")
set(QUIBBO_CHANGELOG_DATE "Fri, 18 Dec 2026 12:00:00 +0000")

if(QUIBBO_DEBIAN_LAYOUT)
  # Every Debian package carries its copyright and changelog.
  set(QUIBBO_CHANGELOG ${PROJECT_BINARY_DIR}/changelog)
  configure_file(${PROJECT_SOURCE_DIR}/tools/launcher/changelog.in
                 ${QUIBBO_CHANGELOG} @ONLY)
  add_custom_command(
    OUTPUT ${QUIBBO_CHANGELOG}.gz
    COMMAND ${CMAKE_COMMAND} -DIN=${QUIBBO_CHANGELOG}
            -DOUT=${QUIBBO_CHANGELOG}.gz -P ${PROJECT_SOURCE_DIR}/cmake/gzip.cmake
    DEPENDS ${QUIBBO_CHANGELOG} ${PROJECT_SOURCE_DIR}/cmake/gzip.cmake
    VERBATIM)
  add_custom_target(quibbo_changelog ALL DEPENDS ${QUIBBO_CHANGELOG}.gz)
  install(FILES ${PROJECT_SOURCE_DIR}/tools/launcher/copyright
                ${QUIBBO_CHANGELOG}.gz
          DESTINATION share/doc/quibbo)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quibbo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_CONTACT ${QUIBBO_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "little platform game in a winter ice world")
# CPack puts the summary first and indents these lines itself; an empty
# line becomes the paragraph break.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Mein kleines Quibbo-Game is a small single-player platform game. A little
character walks, leaps, climbs ladders, takes pick-ups and shoots at aliens
across a level of ice tiles while snow falls and a tune loops.

It plays its built-in level or a map made in the Tiled map editor, full
screen or in a window, with the keyboard or a pad, on X11 or natively on
Wayland.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # quibbo_<version>_<arch>.deb
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS fonts-liberation2)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_GENERATOR "")
include(CPack)
