# The committed clips: their balance as assets/clip_levels.py measures it, and that they are
# exactly what assets/make_clips.sh makes now.
find_program(KOLVEX_PYTHON3 python3)
add_test(NAME sound.clip_levels
  COMMAND ${KOLVEX_PYTHON3} ${PROJECT_SOURCE_DIR}/assets/clip_levels.py --check ${PROJECT_SOURCE_DIR}/assets)
add_test(NAME sound.clips_match_their_script
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/check_clips_match_script.sh ${PROJECT_SOURCE_DIR})
set_tests_properties(sound.clips_match_their_script PROPERTIES TIMEOUT 300)

# Through real sound servers: a private PulseAudio server, and a private PipeWire with its
# PulseAudio server, each with a null sink and started by the test itself (sound_server.sh).
# The mixer's tests play on each, and the game plays in a real window while the sink's
# monitor is recorded and read by recording_probe. audio_driver_probe tells which of SDL's
# backends an environment gets (it links SDL itself, as the benchmarks do: it is a probe of
# SDL, not of the game).
add_executable(kolvex_recording_probe ${CMAKE_CURRENT_LIST_DIR}/probe/recording_probe.cpp)
target_compile_options(kolvex_recording_probe PRIVATE ${KOLVEX_WARNINGS})
add_executable(kolvex_audio_driver_probe ${CMAKE_CURRENT_LIST_DIR}/probe/audio_driver_probe.cpp)
target_compile_options(kolvex_audio_driver_probe PRIVATE ${KOLVEX_WARNINGS})
target_link_libraries(kolvex_audio_driver_probe PRIVATE PkgConfig::SDL2)
set(KOLVEX_SOUND_ENV
  "KOLVEX=$<TARGET_FILE:kolvex>;CLOSE_WINDOW=$<TARGET_FILE:kolvex_close_window>;GRAB_WINDOW=$<TARGET_FILE:kolvex_grab_window>;SCREEN_PROBE=$<TARGET_FILE:kolvex_screen_probe>;RECORDING_PROBE=$<TARGET_FILE:kolvex_recording_probe>;AUDIO_DRIVER_PROBE=$<TARGET_FILE:kolvex_audio_driver_probe>;CLIP_DIR=${PROJECT_SOURCE_DIR}/assets")
foreach(server pulseaudio pipewire)
  add_test(NAME sound.mixer_through_${server}
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/with_sound_server.sh ${server} $<TARGET_FILE:test_framework>
      --gtest_filter=AudioSource.*:AudioVoices.TheRecordOfStartsKeepsTheLatestOnly:AudioHold.*)
  set_tests_properties(sound.mixer_through_${server} PROPERTIES
    TIMEOUT 180 LABELS "sound;e2e" ENVIRONMENT "${KOLVEX_SOUND_ENV}")
  # A minute of music, alone: beside the other tests of a parallel ctest a gap would tell of
  # their crowding, not of the game. Without busy loops of its own: whether a loaded machine
  # gives the sound server and the game their cores in time is the machine's scheduling, which
  # a test cannot hold still (the server alone, paplay as its client, gaps there too; see
  # bench/sound/server_floor.sh). The loaded minute is measured by bench/sound/key_to_sink.sh,
  # or here with SOUND_LOAD=<loops> in the environment.
  add_test(NAME sound.game_through_${server} COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/server_game_twice.sh ${server})
  set_tests_properties(sound.game_through_${server} PROPERTIES
    RUN_SERIAL TRUE TIMEOUT 300 LABELS "sound;e2e" ENVIRONMENT "${KOLVEX_SOUND_ENV}")
  # The server stopped and started again in the same place while the game plays, muted and
  # not; and a game started before any server is there.
  foreach(case playing muted no_server_at_start)
    add_test(NAME sound.restart_${server}_${case}
      COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/server_restart.sh ${server} ${case})
    set_tests_properties(sound.restart_${server}_${case} PROPERTIES
      TIMEOUT 120 LABELS "sound;e2e" ENVIRONMENT "${KOLVEX_SOUND_ENV}")
  endforeach()
endforeach()
