# What ships: the game binary carries none of the framework's test hooks.
add_test(NAME shipped.no_test_hooks
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/check_no_test_hooks.sh $<TARGET_FILE:kolvex>
          $<TARGET_FILE:kolvex_framework_testing>)
set_tests_properties(shipped.no_test_hooks PROPERTIES LABELS unit)
