add_test(NAME layering COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/check_layers.sh ${PROJECT_SOURCE_DIR})

# The compiler's side of the SDL rule: every folder's library but the framework's compiles with
# the SDL stand-ins first on its include path.
set(kolvex_layer_include_paths)
foreach(folder framework sound settings game controls render app)
  list(APPEND kolvex_layer_include_paths "${folder}=$<TARGET_PROPERTY:kolvex_${folder},INCLUDE_DIRECTORIES>")
endforeach()
add_test(NAME layering.compiler_refuses_sdl
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/check_sdl_refused.sh ${CMAKE_CXX_COMPILER} ${kolvex_layer_include_paths})
