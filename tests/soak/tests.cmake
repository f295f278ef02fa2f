# The soak run: a seeded random player drives the real game through the real event path for a
# long time, checking after every tick what must always hold.
#
#   ninja soak_long                  a million ticks (about four minutes)
#   ctest -L soak                    two shorter runs with other seeds in the normal build, and
#                                    one built with AddressSanitizer and UndefinedBehaviorSanitizer
#                                    in a build folder of its own

add_executable(kolvex_soak ${CMAKE_CURRENT_LIST_DIR}/soak.cpp)
target_compile_options(kolvex_soak PRIVATE ${KOLVEX_WARNINGS})
target_link_libraries(kolvex_soak PRIVATE kolvex_test_support)

add_custom_target(soak_long
  COMMAND ${CMAKE_COMMAND} -E env SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
          $<TARGET_FILE:kolvex_soak> --ticks 1000000 --seed 1
  DEPENDS kolvex_soak
  USES_TERMINAL
  COMMENT "A million ticks of random play")

foreach(seed 2 3)
  add_test(NAME soak.seed${seed} COMMAND kolvex_soak --ticks 250000 --seed ${seed})
  set_tests_properties(soak.seed${seed} PROPERTIES
    TIMEOUT 600 LABELS soak ENVIRONMENT "SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy")
endforeach()

# Not from inside a sanitized build itself, which would build itself again.
if(NOT KOLVEX_SANITIZE)
  add_test(NAME soak.sanitized
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/sanitized.sh ${PROJECT_SOURCE_DIR} ${CMAKE_BINARY_DIR}/soak-sanitized
            ${CMAKE_GENERATOR} ${CMAKE_CXX_COMPILER})
  set_tests_properties(soak.sanitized PROPERTIES TIMEOUT 900 LABELS soak)
endif()
