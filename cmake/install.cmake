# What `cmake --install` puts on a player's machine, and the Debian package made of it.
#
# Only the game and the files a desktop needs to offer it are installed: the program, its menu
# entry, its icon in the hicolor theme, its manual page, its AppStream metainfo, the changelog
# and the copyright notice. The static libraries of src/ and the test and benchmark programs
# have no install rules, so they stay in the build tree.
include(GNUInstallDirs)

# The id that software centres and desktops know the game by: the menu entry and the metainfo
# file are named for it. The program and its icon keep the plain name kolvex. No domain of
# Quorbelt's exists yet, so the id lives under the reserved .invalid domain, where it cannot
# clash with anybody else's.
set(KOLVEX_APP_ID invalid.quorbelt.kolvex)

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

# The Maintainer field of the package and the signature of its changelog. There is no real
# address yet; a packager gives their own with -DKOLVEX_MAINTAINER="Name <address>".
set(KOLVEX_MAINTAINER "Quorbelt <kolvex@quorbelt.invalid>" CACHE STRING
    "Maintainer of the Debian package, as Name <address>")
if(NOT KOLVEX_MAINTAINER MATCHES "^[^<>]*[^ <>] <[^<>@ ]+@[^<>@ ]+>$")
  message(FATAL_ERROR "KOLVEX_MAINTAINER is '${KOLVEX_MAINTAINER}'; it must read Name <address>")
endif()

# Where the repository's files can be read on the web; the metainfo's screenshot is its
# docs/screenshot.png, the picture the README shows.
set(KOLVEX_SOURCE_URL "https://kolvex.quorbelt.invalid/source" CACHE STRING
    "Web address of the repository's files, for the screenshot software centres show")

install(TARGETS kolvex RUNTIME DESTINATION ${KOLVEX_INSTALL_BINDIR})

install(FILES ${PROJECT_SOURCE_DIR}/data/${KOLVEX_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

# The icons are drawn by scripts/make_icon.sh and committed, so a build needs no ImageMagick.
set(KOLVEX_ICON_SIZES 16 24 32 48 64 128 256)
foreach(size ${KOLVEX_ICON_SIZES})
  install(FILES ${PROJECT_SOURCE_DIR}/data/icons/hicolor/${size}x${size}/apps/kolvex.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/data/icons/hicolor/scalable/apps/kolvex.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# The manual page and the changelog are installed compressed, as Debian wants them. gzip -n
# keeps the name and time stamp out, so the bytes depend only on the text.
find_program(KOLVEX_GZIP gzip REQUIRED)
function(kolvex_gzip file)
  get_filename_component(name ${file} NAME)
  add_custom_command(
    OUTPUT ${file}.gz
    COMMAND ${KOLVEX_GZIP} -9 -n -f -k ${file}
    DEPENDS ${file}
    COMMENT "Compressing ${name}"
    VERBATIM)
endfunction()

# The manual page carries the version from project().
configure_file(${PROJECT_SOURCE_DIR}/data/kolvex.6.in ${PROJECT_BINARY_DIR}/data/kolvex.6 @ONLY)
kolvex_gzip(${PROJECT_BINARY_DIR}/data/kolvex.6)
add_custom_target(kolvex_manual_page ALL DEPENDS ${PROJECT_BINARY_DIR}/data/kolvex.6.gz)
install(FILES ${PROJECT_BINARY_DIR}/data/kolvex.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)

# NEWS, kept by hand, is made into the package's changelog and the metainfo's releases; the
# build stops if its newest entry is not for this version.
set(KOLVEX_CHANGELOG ${PROJECT_BINARY_DIR}/data/changelog)
set(KOLVEX_METAINFO ${PROJECT_BINARY_DIR}/data/${KOLVEX_APP_ID}.metainfo.xml)
add_custom_command(
  OUTPUT ${KOLVEX_CHANGELOG} ${KOLVEX_METAINFO}
  COMMAND ${CMAKE_COMMAND}
          -DNEWS=${PROJECT_SOURCE_DIR}/NEWS
          -DVERSION=${PROJECT_VERSION}
          -DPACKAGE=kolvex
          -DMAINTAINER=${KOLVEX_MAINTAINER}
          -DCHANGELOG=${KOLVEX_CHANGELOG}
          -DMETAINFO_IN=${PROJECT_SOURCE_DIR}/data/${KOLVEX_APP_ID}.metainfo.xml.in
          -DMETAINFO=${KOLVEX_METAINFO}
          -DSOURCE_URL=${KOLVEX_SOURCE_URL}
          -P ${PROJECT_SOURCE_DIR}/cmake/news.cmake
  DEPENDS ${PROJECT_SOURCE_DIR}/NEWS ${PROJECT_SOURCE_DIR}/data/${KOLVEX_APP_ID}.metainfo.xml.in
          ${PROJECT_SOURCE_DIR}/cmake/news.cmake
  COMMENT "Making the changelog and the metainfo's releases from NEWS"
  VERBATIM)
kolvex_gzip(${KOLVEX_CHANGELOG})
add_custom_target(kolvex_news ALL DEPENDS ${KOLVEX_CHANGELOG}.gz ${KOLVEX_METAINFO})
install(FILES ${KOLVEX_CHANGELOG}.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${KOLVEX_METAINFO} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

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
# Debian's limits: a synopsis under 80 characters, and extended lines that fit 80 columns
# once dpkg has put a space before each.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "falling-block puzzle game")
set(CPACK_PACKAGE_DESCRIPTION "Pieces of four cells fall into a well ten cells wide: move and turn them
so that they fill whole rows, which are removed and scored. A ghost shows
where the falling piece would land, one piece may be put on hold, and
levels speed up the fall. With music and sound effects.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KOLVEX_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
