# Turns a binary file into a C++ source that defines its bytes, so that the program
# carries its font and sound clips inside and reads no data files at run time.
#
# kolvex_embed(<target> <symbol> <file>) adds a generated source to <target> that defines
#   namespace embedded { extern const unsigned char <symbol>[]; extern const std::size_t <symbol>_size; }
set(KOLVEX_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/embed_file.cmake)

function(kolvex_embed target symbol file)
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "Embedded file not found: ${file}")
  endif()
  set(out "${CMAKE_CURRENT_BINARY_DIR}/embedded/${symbol}.cpp")
  add_custom_command(
    OUTPUT "${out}"
    COMMAND ${CMAKE_COMMAND} -DINPUT=${file} -DOUTPUT=${out} -DSYMBOL=${symbol} -P ${KOLVEX_EMBED_SCRIPT}
    DEPENDS "${file}" "${KOLVEX_EMBED_SCRIPT}"
    COMMENT "Embedding ${symbol}"
    VERBATIM)
  target_sources(${target} PRIVATE "${out}")
endfunction()
