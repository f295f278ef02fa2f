# The game played in a real window: each script in scenarios/ starts the built kolvex on a
# private Xvfb display, types on it with xdotool and reads its screenshots, files and exit
# status. Every scenario picks its own display, so ctest -j runs them side by side.

find_package(X11 REQUIRED)

# The close button of a window manager, without one: a WM_DELETE_WINDOW client message.
add_executable(kolvex_close_window ${CMAKE_CURRENT_LIST_DIR}/close_window.cpp)
target_compile_options(kolvex_close_window PRIVATE ${KOLVEX_WARNINGS})
target_include_directories(kolvex_close_window PRIVATE ${X11_INCLUDE_DIR})
target_link_libraries(kolvex_close_window PRIVATE ${X11_LIBRARIES})

# Screenshots of a window as PPM files, quicker than ImageMagick's import.
add_executable(kolvex_grab_window ${CMAKE_CURRENT_LIST_DIR}/grab_window.cpp)
target_compile_options(kolvex_grab_window PRIVATE ${KOLVEX_WARNINGS})
target_include_directories(kolvex_grab_window PRIVATE ${X11_INCLUDE_DIR})
target_link_libraries(kolvex_grab_window PRIVATE ${X11_LIBRARIES})

# Reads screenshots (PPM) and raw audio recordings for the scripts.
add_executable(kolvex_screen_probe ${CMAKE_CURRENT_LIST_DIR}/screen_probe.cpp)
target_compile_options(kolvex_screen_probe PRIVATE ${KOLVEX_WARNINGS})

file(GLOB e2e_scenarios CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/scenarios/*.sh)
foreach(scenario ${e2e_scenarios})
  get_filename_component(name ${scenario} NAME_WE)
  add_test(NAME e2e.${name} COMMAND bash ${scenario})
  set_tests_properties(e2e.${name} PROPERTIES
    TIMEOUT 180
    LABELS e2e
    ENVIRONMENT "KOLVEX=$<TARGET_FILE:kolvex>;CLOSE_WINDOW=$<TARGET_FILE:kolvex_close_window>;GRAB_WINDOW=$<TARGET_FILE:kolvex_grab_window>;SCREEN_PROBE=$<TARGET_FILE:kolvex_screen_probe>")
endforeach()

# The game under a headless Wayland compositor (weston), where weston is installed.
add_test(NAME e2e.wayland COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/wayland.sh)
set_tests_properties(e2e.wayland PROPERTIES
  TIMEOUT 180
  LABELS e2e
  SKIP_RETURN_CODE 77
  ENVIRONMENT "KOLVEX=$<TARGET_FILE:kolvex>;SCREEN_PROBE=$<TARGET_FILE:kolvex_screen_probe>;KOLVEX_SDL_VERSION=${SDL2_VERSION}")
