# The settings reader under libFuzzer, with AddressSanitizer and UndefinedBehaviorSanitizer.
# The fuzzer is built by clang++ directly, apart from the g++ build: it needs clang's fuzzing
# runtime, and it compiles toml++ from its headers so that the parser is instrumented too.
# The parser's own checks are off, as in the g++-built library the program links: some of them
# fail on malformed keys and times that the parser then refuses with a proper error, and with
# NDEBUG clang would take them as promises (__builtin_assume) where g++ ignores them.
#
# Only with -DKOLVEX_FUZZ=ON (scripts/test.sh sets it), so that a plain build does not wait for
# the clang++ build.
if(NOT KOLVEX_FUZZ)
  return()
endif()

find_program(KOLVEX_CLANGXX NAMES clang++)
if(NOT KOLVEX_CLANGXX)
  message(WARNING "clang++ was not found: the settings reader's fuzz test is left out. "
                  "scripts/setup.sh installs clang and libclang-rt-dev.")
else()
  set(kolvex_fuzz_dir ${CMAKE_CURRENT_BINARY_DIR}/fuzz)
  set(kolvex_config_fuzzer ${kolvex_fuzz_dir}/fuzz_config_reader)
  set(kolvex_config_fuzzer_sources
      ${CMAKE_CURRENT_LIST_DIR}/fuzz_config_reader.cpp
      ${PROJECT_SOURCE_DIR}/src/settings/config_text.cpp)
  add_custom_command(
    OUTPUT ${kolvex_config_fuzzer}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${kolvex_fuzz_dir}
    COMMAND ${KOLVEX_CLANGXX} -std=c++20 -g -O1 -fno-omit-frame-pointer
            -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
            "-DTOML_ASSERT(expr)=static_cast<void>(0)" ${KOLVEX_WARNINGS} -I${PROJECT_SOURCE_DIR}/src
            ${kolvex_config_fuzzer_sources} -o ${kolvex_config_fuzzer}
    DEPENDS ${kolvex_config_fuzzer_sources}
            ${PROJECT_SOURCE_DIR}/src/settings/config_text.h
            ${PROJECT_SOURCE_DIR}/src/settings/config.h
    COMMENT "Building the settings reader's fuzzer with clang++"
    VERBATIM)
  add_custom_target(fuzz_config_reader ALL DEPENDS ${kolvex_config_fuzzer})

  add_test(NAME fuzz_config_reader
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/run_fuzzer.sh ${kolvex_config_fuzzer}
            ${CMAKE_CURRENT_LIST_DIR}/corpus ${kolvex_fuzz_dir}/run 30)
  set_tests_properties(fuzz_config_reader PROPERTIES TIMEOUT 120)
endif()
