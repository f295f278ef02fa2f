# The settings reader, and the plan of a save that writes the file over, under libFuzzer, with
# AddressSanitizer and UndefinedBehaviorSanitizer.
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
  # One fuzzer: its sources and the headers they include, the corpus it starts from, and a
  # description for the build's progress line.
  function(kolvex_add_fuzzer name corpus description)
    cmake_parse_arguments(PARSE_ARGV 3 arg "" "" "SOURCES;HEADERS")
    set(program ${kolvex_fuzz_dir}/${name})
    add_custom_command(
      OUTPUT ${program}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${kolvex_fuzz_dir}
      COMMAND ${KOLVEX_CLANGXX} -std=c++20 -g -O1 -fno-omit-frame-pointer
              -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
              "-DTOML_ASSERT(expr)=static_cast<void>(0)" ${KOLVEX_WARNINGS} -I${PROJECT_SOURCE_DIR}/src
              ${arg_SOURCES} -o ${program}
      DEPENDS ${arg_SOURCES} ${arg_HEADERS}
      COMMENT "Building ${description} with clang++"
      VERBATIM)
    add_custom_target(${name} ALL DEPENDS ${program})
    add_test(NAME ${name}
      COMMAND bash ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/run_fuzzer.sh ${program}
              ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/${corpus} ${kolvex_fuzz_dir}/${name}.run 30)
    set_tests_properties(${name} PROPERTIES TIMEOUT 120)
  endfunction()

  kolvex_add_fuzzer(fuzz_config_reader corpus "the settings reader's fuzzer"
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_config_reader.cpp
            ${PROJECT_SOURCE_DIR}/src/settings/config_text.cpp
            ${PROJECT_SOURCE_DIR}/src/framework/utf8.cpp
    HEADERS ${PROJECT_SOURCE_DIR}/src/settings/config_text.h
            ${PROJECT_SOURCE_DIR}/src/settings/config.h
            ${PROJECT_SOURCE_DIR}/src/framework/utf8.h)

  # The plan of a save that writes the file over, applied in memory to any old text.
  kolvex_add_fuzzer(fuzz_overwrite_plan plan_corpus "the write-over plan's fuzzer"
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_overwrite_plan.cpp
            ${PROJECT_SOURCE_DIR}/src/settings/overwrite_plan.cpp
            ${PROJECT_SOURCE_DIR}/src/settings/config_text.cpp
            ${PROJECT_SOURCE_DIR}/src/framework/utf8.cpp
    HEADERS ${PROJECT_SOURCE_DIR}/src/settings/overwrite_plan.h
            ${PROJECT_SOURCE_DIR}/src/settings/save_pauses.h
            ${PROJECT_SOURCE_DIR}/src/settings/config_text.h
            ${PROJECT_SOURCE_DIR}/src/settings/config.h
            ${PROJECT_SOURCE_DIR}/src/framework/utf8.h)
endif()
