# The soak run: a seeded random player drives the real game through the real event path for a
# long time, checking after every tick what must always hold.
#
#   ninja soak_long                  a million ticks (about four minutes)
#   ctest -L soak                    two shorter runs with other seeds
#   ctest -L sanitized               in a build with -DKOLVEX_SANITIZE=ON: the sanitized runs below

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

# In a build with AddressSanitizer and UndefinedBehaviorSanitizer (and so LeakSanitizer): a
# shorter soak and the scripted game, where any report fails the run. scripts/test.sh makes
# that build in a folder of its own, builds only the soak program there and runs these.
if(KOLVEX_SANITIZE)
  add_test(NAME soak.sanitized COMMAND kolvex_soak --ticks 60000 --seed 2)
  add_test(NAME soak.sanitized_script COMMAND kolvex_soak --script)
  set_tests_properties(soak.sanitized soak.sanitized_script PROPERTIES
    TIMEOUT 900 LABELS "soak;sanitized"
    ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:detect_stack_use_after_return=1:strict_string_checks=1;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1;SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy")
endif()
