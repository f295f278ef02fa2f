# What `cmake --install` puts on a player's machine, and what the Debian package (debian/)
# installs through it.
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

# debian/changelog is where each release is written down: the newest entry must be for the
# version project() gives, and its date is the manual page's. It is read again when it changes.
set(KOLVEX_CHANGELOG_SOURCE ${PROJECT_SOURCE_DIR}/debian/changelog)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${KOLVEX_CHANGELOG_SOURCE})
set(kolvex_months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
file(STRINGS ${KOLVEX_CHANGELOG_SOURCE} kolvex_newest_heading LIMIT_COUNT 1 REGEX "^kolvex \\(")
file(STRINGS ${KOLVEX_CHANGELOG_SOURCE} kolvex_newest_signature LIMIT_COUNT 1 REGEX "^ -- ")
if(NOT kolvex_newest_heading MATCHES "^kolvex \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "The newest entry of debian/changelog is not for ${PROJECT_VERSION}, the version "
                      "project() gives: '${kolvex_newest_heading}'")
endif()
if(NOT kolvex_newest_signature MATCHES ", ([0-9]?[0-9]) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
  message(FATAL_ERROR "The newest entry of debian/changelog has no date: '${kolvex_newest_signature}'")
endif()
set(kolvex_day ${CMAKE_MATCH_1})
set(kolvex_year ${CMAKE_MATCH_3})
list(FIND kolvex_months ${CMAKE_MATCH_2} kolvex_month)
math(EXPR kolvex_month "${kolvex_month} + 1")
string(REGEX REPLACE "^([0-9])$" "0\\1" kolvex_month ${kolvex_month})
string(REGEX REPLACE "^([0-9])$" "0\\1" kolvex_day ${kolvex_day})
set(KOLVEX_RELEASE_DATE ${kolvex_year}-${kolvex_month}-${kolvex_day})

# The manual page carries the version and the release's date.
configure_file(${PROJECT_SOURCE_DIR}/data/kolvex.6.in ${PROJECT_BINARY_DIR}/data/kolvex.6 @ONLY)
kolvex_gzip(${PROJECT_BINARY_DIR}/data/kolvex.6)
add_custom_target(kolvex_manual_page ALL DEPENDS ${PROJECT_BINARY_DIR}/data/kolvex.6.gz)
install(FILES ${PROJECT_BINARY_DIR}/data/kolvex.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)

# The metainfo file lists the releases of debian/changelog.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(KOLVEX_METAINFO ${PROJECT_BINARY_DIR}/data/${KOLVEX_APP_ID}.metainfo.xml)
add_custom_command(
  OUTPUT ${KOLVEX_METAINFO}
  COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/cmake/metainfo.py ${KOLVEX_CHANGELOG_SOURCE} ${PROJECT_VERSION}
          ${PROJECT_SOURCE_DIR}/data/${KOLVEX_APP_ID}.metainfo.xml.in ${KOLVEX_METAINFO} ${KOLVEX_SOURCE_URL}
  DEPENDS ${KOLVEX_CHANGELOG_SOURCE} ${PROJECT_SOURCE_DIR}/data/${KOLVEX_APP_ID}.metainfo.xml.in
          ${PROJECT_SOURCE_DIR}/cmake/metainfo.py
  COMMENT "Making the metainfo file with the releases of debian/changelog"
  VERBATIM)
add_custom_target(kolvex_metainfo ALL DEPENDS ${KOLVEX_METAINFO})
install(FILES ${KOLVEX_METAINFO} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The changelog and the copyright file, as a Debian package has them. The Debian package's
# build turns this off, since dh installs the two from debian/ itself.
option(KOLVEX_INSTALL_DOCS "Install the changelog and the copyright file in share/doc/kolvex" ON)
if(KOLVEX_INSTALL_DOCS)
  set(KOLVEX_CHANGELOG ${PROJECT_BINARY_DIR}/data/changelog)
  configure_file(${KOLVEX_CHANGELOG_SOURCE} ${KOLVEX_CHANGELOG} COPYONLY)
  kolvex_gzip(${KOLVEX_CHANGELOG})
  add_custom_target(kolvex_changelog ALL DEPENDS ${KOLVEX_CHANGELOG}.gz)
  install(FILES ${KOLVEX_CHANGELOG}.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/debian/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()
