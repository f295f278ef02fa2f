# Installing and packaging: what a player gets from `cmake --install` and from the Debian
# package. These need the kolvex program, so they run after a full build.
set(KOLVEX_PACKAGING_CHECKS ${CMAKE_CURRENT_LIST_DIR})

add_test(NAME packaging.install_tree
  COMMAND bash ${KOLVEX_PACKAGING_CHECKS}/check_install_tree.sh ${PROJECT_BINARY_DIR})
add_test(NAME packaging.desktop_entry
  COMMAND bash ${KOLVEX_PACKAGING_CHECKS}/check_desktop_entry.sh ${PROJECT_BINARY_DIR})
add_test(NAME packaging.manual_page
  COMMAND bash ${KOLVEX_PACKAGING_CHECKS}/check_manual_page.sh ${PROJECT_BINARY_DIR} ${PROJECT_SOURCE_DIR})
add_test(NAME packaging.icon_matches_its_script
  COMMAND bash ${KOLVEX_PACKAGING_CHECKS}/check_icon.sh ${PROJECT_SOURCE_DIR})
add_test(NAME packaging.copyright
  COMMAND bash ${KOLVEX_PACKAGING_CHECKS}/check_copyright.sh ${PROJECT_BINARY_DIR} ${PROJECT_SOURCE_DIR})
add_test(NAME packaging.changelog
  COMMAND bash ${KOLVEX_PACKAGING_CHECKS}/check_changelog.sh ${PROJECT_BINARY_DIR} ${PROJECT_SOURCE_DIR} ${PROJECT_VERSION})
add_test(NAME packaging.setup
  COMMAND bash ${KOLVEX_PACKAGING_CHECKS}/check_setup.sh ${PROJECT_SOURCE_DIR})
add_test(NAME packaging.metainfo
  COMMAND bash ${KOLVEX_PACKAGING_CHECKS}/check_metainfo.sh ${PROJECT_BINARY_DIR} ${PROJECT_SOURCE_DIR} ${PROJECT_VERSION})
add_test(NAME packaging.program_folder
  COMMAND bash ${KOLVEX_PACKAGING_CHECKS}/check_program_folder.sh ${PROJECT_BINARY_DIR} ${PROJECT_SOURCE_DIR})
set_tests_properties(packaging.copyright packaging.changelog packaging.metainfo
  packaging.program_folder packaging.setup PROPERTIES LABELS packaging)

# The Debian package is not built here: scripts/build_package.sh builds it, as a step of
# scripts/test.sh between building this folder and running its tests, into KOLVEX_PACKAGE_DIR.
# It builds the release tarball twice and the package from it twice: once as the README's
# Install section does, unit tests included, and once more without them in a longer path. These
# checks only read what it built: the package's fields and files, lintian, the two builds byte
# for byte the same, and the apt check installs that very file. Each fails, naming the command
# to run, where the folder holds no build or one of other source than this.
# Without KOLVEX_PACKAGE_DIR they are listed as disabled.
set(kolvex_package_checks packaging.deb_build packaging.lintian packaging.reproducible
  packaging.apt_install_start_remove)
add_test(NAME packaging.deb_build
  COMMAND bash ${KOLVEX_PACKAGING_CHECKS}/check_deb_build.sh "${KOLVEX_PACKAGE_DIR}" ${PROJECT_SOURCE_DIR} ${PROJECT_VERSION})
add_test(NAME packaging.lintian
  COMMAND bash ${KOLVEX_PACKAGING_CHECKS}/check_lintian.sh "${KOLVEX_PACKAGE_DIR}" ${PROJECT_SOURCE_DIR} ${PROJECT_VERSION})
add_test(NAME packaging.reproducible
  COMMAND bash ${KOLVEX_PACKAGING_CHECKS}/check_reproducible.sh "${KOLVEX_PACKAGE_DIR}" ${PROJECT_SOURCE_DIR} ${PROJECT_VERSION})
set_tests_properties(packaging.deb_build packaging.lintian packaging.reproducible PROPERTIES
  TIMEOUT 300 LABELS packaging)
add_test(NAME packaging.apt_install_start_remove
  COMMAND bash ${KOLVEX_PACKAGING_CHECKS}/check_apt_install.sh "${KOLVEX_PACKAGE_DIR}" ${PROJECT_SOURCE_DIR} ${PROJECT_VERSION})
# It changes the machine, so it runs only where asked for: -DKOLVEX_SYSTEM_INSTALL_TEST=ON, which
# scripts/test.sh (and so CI) sets; elsewhere it is listed as disabled.
set_tests_properties(packaging.apt_install_start_remove PROPERTIES
  SKIP_RETURN_CODE 77 TIMEOUT 300 LABELS "packaging;system_install")
if(NOT KOLVEX_SYSTEM_INSTALL_TEST)
  set_tests_properties(packaging.apt_install_start_remove PROPERTIES DISABLED TRUE)
endif()
if(NOT KOLVEX_PACKAGE_DIR)
  set_tests_properties(${kolvex_package_checks} PROPERTIES DISABLED TRUE)
  message(STATUS "The checks of the built Debian package are disabled: build it with "
                 "scripts/build_package.sh <folder> and configure with -DKOLVEX_PACKAGE_DIR=<folder>")
endif()
