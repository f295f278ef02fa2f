# What `cmake --install` puts on a player's machine, and the Debian package made of it.
#
# Only the game and the files a desktop needs to offer it are installed: the program, its menu
# entry, its icon in the hicolor theme, its manual page and the copyright notice. The static
# libraries of src/ and the test and benchmark programs have no install rules, so they stay in
# the build tree.
include(GNUInstallDirs)

# Debian keeps game programs in games/ beside bin/: /usr/games for packages and /usr/local/games
# for a local install, both on its default PATH for users. Under any other prefix (a home
# folder, /opt/...) the program goes to bin/. The package is made from the same install, so it
# gets usr/games/kolvex as long as this stays at games.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr" OR CMAKE_INSTALL_PREFIX STREQUAL "/usr/local")
  set(kolvex_default_bindir games)
else()
  set(kolvex_default_bindir ${CMAKE_INSTALL_BINDIR})
endif()
set(KOLVEX_INSTALL_BINDIR ${kolvex_default_bindir} CACHE STRING
    "Folder under the installation prefix that the kolvex program goes to (games for Debian's layout)")

install(TARGETS kolvex RUNTIME DESTINATION ${KOLVEX_INSTALL_BINDIR})

install(FILES ${PROJECT_SOURCE_DIR}/data/kolvex.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

# The icons are drawn by scripts/make_icon.sh and committed, so a build needs no ImageMagick.
set(KOLVEX_ICON_SIZES 16 24 32 48 64 128 256)
foreach(size ${KOLVEX_ICON_SIZES})
  install(FILES ${PROJECT_SOURCE_DIR}/data/icons/hicolor/${size}x${size}/apps/kolvex.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/data/icons/hicolor/scalable/apps/kolvex.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# The manual page carries the version from project() and is installed compressed, as Debian
# wants its manual pages. gzip -n keeps the name and time stamp out, so the bytes depend only
# on the text.
find_program(KOLVEX_GZIP gzip REQUIRED)
configure_file(${PROJECT_SOURCE_DIR}/data/kolvex.6.in ${PROJECT_BINARY_DIR}/data/kolvex.6 @ONLY)
add_custom_command(
  OUTPUT ${PROJECT_BINARY_DIR}/data/kolvex.6.gz
  COMMAND ${KOLVEX_GZIP} -9 -n -f -k ${PROJECT_BINARY_DIR}/data/kolvex.6
  DEPENDS ${PROJECT_BINARY_DIR}/data/kolvex.6
  COMMENT "Compressing the manual page"
  VERBATIM)
add_custom_target(kolvex_manual_page ALL DEPENDS ${PROJECT_BINARY_DIR}/data/kolvex.6.gz)
install(FILES ${PROJECT_BINARY_DIR}/data/kolvex.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)

install(FILES ${PROJECT_SOURCE_DIR}/data/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The Debian package: `cpack -G DEB` in the build folder writes kolvex_<version>_<arch>.deb.
# Its dependencies are not listed here: dpkg-shlibdeps reads them off the program's shared
# libraries, so they follow whatever the build linked.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kolvex)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Quorbelt")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RPM_PACKAGE_LICENSE MIT)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "falling-block puzzle game")
set(CPACK_PACKAGE_DESCRIPTION "Pieces of four cells fall into a well ten cells wide; move and turn them so that
they fill whole rows, which are removed and scored. With a ghost of the landing
place, hold, levels that speed up the fall, music and sound effects.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Quorbelt")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
