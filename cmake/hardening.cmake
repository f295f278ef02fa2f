# Debian's hardening flags for every build that does not say otherwise: the stack protector,
# fortified libc calls, read-only relocations bound at start-up, and a position-independent
# program (the default of Debian's compilers). They come from dpkg-buildflags, as a package
# build gets them, less the -g -O2 that the build type chooses here. A package build passes
# -DKOLVEX_HARDENING=OFF, since dpkg-buildflags hands it the flags already.
#
# Sanitizer builds go without them: fortified calls check sizes before AddressSanitizer can,
# and report less. _FORTIFY_SOURCE needs an optimised build, so a Debug build leaves it out.
if(NOT KOLVEX_HARDENING OR KOLVEX_SANITIZE OR KOLVEX_TSAN)
  return()
endif()
find_program(KOLVEX_DPKG_BUILDFLAGS dpkg-buildflags)
if(NOT KOLVEX_DPKG_BUILDFLAGS)
  message(STATUS "dpkg-buildflags not found (Debian's dpkg-dev): the build is not hardened")
  return()
endif()
foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env "DEB_BUILD_MAINT_OPTIONS=hardening=+all reproducible=-all"
            "DEB_CXXFLAGS_MAINT_STRIP=-g -O2" ${KOLVEX_DPKG_BUILDFLAGS} --get ${kind}
    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "dpkg-buildflags --get ${kind} failed")
  endif()
  separate_arguments(flags UNIX_COMMAND "${flags}")
  set(kolvex_hardening_${kind} ${flags})
endforeach()
foreach(flag ${kolvex_hardening_CPPFLAGS})
  if(flag MATCHES "^-D_FORTIFY_SOURCE")
    add_compile_options($<$<NOT:$<CONFIG:Debug>>:${flag}>)
  else()
    add_compile_options(${flag})
  endif()
endforeach()
add_compile_options(${kolvex_hardening_CXXFLAGS})
add_link_options(${kolvex_hardening_LDFLAGS})
string(JOIN " " kolvex_hardening_shown ${kolvex_hardening_CPPFLAGS} ${kolvex_hardening_CXXFLAGS} ${kolvex_hardening_LDFLAGS})
message(STATUS "Hardening flags: ${kolvex_hardening_shown}")
