# Installing and packaging: what a player gets from `cmake --install` and from the Debian
# package. These need the kolvex program, so they run after a full build.
set(KOLVEX_PACKAGING_CHECKS ${CMAKE_CURRENT_LIST_DIR})
set(KOLVEX_PACKAGE_OUT ${PROJECT_BINARY_DIR}/packaging-check)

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

# The package is built once from the release tarball, as the README's Install section builds
# it; lintian reads it, a second build must match it, and the apt check installs that very file.
add_test(NAME packaging.deb_build
  COMMAND bash ${KOLVEX_PACKAGING_CHECKS}/check_deb_build.sh ${KOLVEX_PACKAGE_OUT} ${PROJECT_SOURCE_DIR} ${PROJECT_VERSION})
set_tests_properties(packaging.deb_build PROPERTIES FIXTURES_SETUP kolvex_deb TIMEOUT 1800)
add_test(NAME packaging.lintian
  COMMAND bash ${KOLVEX_PACKAGING_CHECKS}/check_lintian.sh ${KOLVEX_PACKAGE_OUT} ${PROJECT_VERSION})
set_tests_properties(packaging.lintian PROPERTIES FIXTURES_REQUIRED kolvex_deb TIMEOUT 300 LABELS packaging)
add_test(NAME packaging.reproducible
  COMMAND bash ${KOLVEX_PACKAGING_CHECKS}/check_reproducible.sh ${KOLVEX_PACKAGE_OUT} ${PROJECT_VERSION})
set_tests_properties(packaging.reproducible PROPERTIES FIXTURES_REQUIRED kolvex_deb TIMEOUT 1800 LABELS packaging)
add_test(NAME packaging.apt_install_start_remove
  COMMAND bash ${KOLVEX_PACKAGING_CHECKS}/check_apt_install.sh ${KOLVEX_PACKAGE_OUT} ${PROJECT_VERSION})
# It changes the machine, so it runs only where asked for: -DKOLVEX_SYSTEM_INSTALL_TEST=ON, which
# scripts/test.sh (and so CI) sets; elsewhere it is listed as disabled.
set_tests_properties(packaging.apt_install_start_remove PROPERTIES
  FIXTURES_REQUIRED kolvex_deb SKIP_RETURN_CODE 77 TIMEOUT 300
  LABELS "packaging;system_install")
if(NOT KOLVEX_SYSTEM_INSTALL_TEST)
  set_tests_properties(packaging.apt_install_start_remove PROPERTIES DISABLED TRUE)
endif()
