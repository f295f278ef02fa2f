# The committed clips: their balance as assets/clip_levels.py measures it, and that they are
# exactly what assets/make_clips.sh makes now.
find_program(KOLVEX_PYTHON3 python3)
add_test(NAME sound.clip_levels
  COMMAND ${KOLVEX_PYTHON3} ${PROJECT_SOURCE_DIR}/assets/clip_levels.py --check ${PROJECT_SOURCE_DIR}/assets)
add_test(NAME sound.clips_match_their_script
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/check_clips_match_script.sh ${PROJECT_SOURCE_DIR})
set_tests_properties(sound.clips_match_their_script PROPERTIES TIMEOUT 300)

# Through a real sound server: a private PulseAudio server with a null sink, started by the
# test itself (tests/sound/pulse_server.sh). The mixer's tests play on it, and the game plays
# in a real window while the sink's monitor is recorded and read by recording_probe.
add_executable(kolvex_recording_probe ${CMAKE_CURRENT_LIST_DIR}/probe/recording_probe.cpp)
target_compile_options(kolvex_recording_probe PRIVATE ${KOLVEX_WARNINGS})
add_test(NAME sound.mixer_through_pulseaudio
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/with_pulse.sh $<TARGET_FILE:test_framework>
    --gtest_filter=AudioSource.*:AudioVoices.TheRecordOfStartsKeepsTheLatestOnly:AudioHold.*)
set_tests_properties(sound.mixer_through_pulseaudio PROPERTIES TIMEOUT 180 LABELS "sound;e2e")
add_test(NAME sound.game_through_pulseaudio COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/pulse_game.sh)
# It runs alone: beside every other test of a parallel ctest the machine has more to run than
# cores, and a gap then tells of that crowding, not of the game. Gap-free play with the other
# cores kept busy is measured by hand (README, Sounds).
set_tests_properties(sound.game_through_pulseaudio PROPERTIES
  RUN_SERIAL TRUE
  TIMEOUT 240
  LABELS "sound;e2e"
  ENVIRONMENT "KOLVEX=$<TARGET_FILE:kolvex>;CLOSE_WINDOW=$<TARGET_FILE:kolvex_close_window>;GRAB_WINDOW=$<TARGET_FILE:kolvex_grab_window>;SCREEN_PROBE=$<TARGET_FILE:kolvex_screen_probe>;RECORDING_PROBE=$<TARGET_FILE:kolvex_recording_probe>;CLIP_DIR=${PROJECT_SOURCE_DIR}/assets")
