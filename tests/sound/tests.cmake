# The committed clips: their balance as assets/clip_levels.py measures it, and that they are
# exactly what assets/make_clips.sh makes now.
find_program(KOLVEX_PYTHON3 python3)
add_test(NAME sound.clip_levels
  COMMAND ${KOLVEX_PYTHON3} ${PROJECT_SOURCE_DIR}/assets/clip_levels.py --check ${PROJECT_SOURCE_DIR}/assets)
add_test(NAME sound.clips_match_their_script
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/check_clips_match_script.sh ${PROJECT_SOURCE_DIR})
set_tests_properties(sound.clips_match_their_script PROPERTIES TIMEOUT 300)
