# How the real program ends when start-up fails: its message on standard error and its status.
add_test(NAME exit_status COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/check_exit.sh $<TARGET_FILE:kolvex>)
