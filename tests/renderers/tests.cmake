# The same frames painted by the hardware renderer (OpenGL on a private Xvfb) and by the
# software one must agree: the same shapes on the same pixels, the same glyphs in the same
# places, with at most the blending's rounding between them on anti-aliased edges.

add_executable(kolvex_rgba_compare ${CMAKE_CURRENT_LIST_DIR}/rgba_compare.cpp)
target_compile_options(kolvex_rgba_compare PRIVATE ${KOLVEX_WARNINGS})
# Thin lines and strokes of every length, opaque and translucent, around text.
add_executable(kolvex_shapes_picture ${CMAKE_CURRENT_LIST_DIR}/shapes_picture.cpp)
target_compile_options(kolvex_shapes_picture PRIVATE ${KOLVEX_WARNINGS})
target_link_libraries(kolvex_shapes_picture PRIVATE kolvex_support)

add_test(NAME renderers.same_pixels COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/same_pixels.sh)
set_tests_properties(renderers.same_pixels PROPERTIES
  TIMEOUT 120
  SKIP_RETURN_CODE 77
  ENVIRONMENT "SCREENSHOT=$<TARGET_FILE:kolvex_screenshot>;SHAPES=$<TARGET_FILE:kolvex_shapes_picture>;RGBA_COMPARE=$<TARGET_FILE:kolvex_rgba_compare>")
