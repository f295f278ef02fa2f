# The scripted game of the soak program (hundreds of effects, a game played to its end, a
# restart and a close request) under valgrind: any definite or indirect leak, and any invalid
# read or write, fails the test. Nothing is suppressed: the headless drivers leave no noise.
# Not in a sanitizer build, whose program valgrind cannot run.
if(KOLVEX_SANITIZE OR KOLVEX_TSAN)
  return()
endif()
add_test(NAME leaks.valgrind
  COMMAND valgrind --leak-check=full --errors-for-leak-kinds=definite,indirect --error-exitcode=1
          $<TARGET_FILE:kolvex_soak> --script)
set_tests_properties(leaks.valgrind PROPERTIES TIMEOUT 600 LABELS leaks)
