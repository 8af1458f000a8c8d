# Compiles the default network into a target, so the engine needs no network file at run time.
#
#   include(${CMAKE_SOURCE_DIR}/src/eval/nnue/embed.cmake)
#   zem_embed_default_network(zemcore)
#
# adds embedded.cpp to the target; nnue::EmbeddedNetworkBytes() then returns the bytes of
# src/eval/nnue/default.nnue. The file is pulled in by the assembler (.incbin), and the object is
# rebuilt whenever the file changes. Call it from the directory that defines the target, since
# source file properties are per directory.
set(ZEM_NNUE_DIR ${CMAKE_CURRENT_LIST_DIR})

function(zem_embed_default_network target)
  set(network_file ${ZEM_NNUE_DIR}/default.nnue)
  set(source ${ZEM_NNUE_DIR}/embedded.cpp)
  if(NOT EXISTS ${network_file})
    message(FATAL_ERROR "The default network ${network_file} is missing")
  endif()
  target_sources(${target} PRIVATE ${source})
  set_source_files_properties(${source} PROPERTIES
    OBJECT_DEPENDS ${network_file}
    COMPILE_DEFINITIONS "ZEM_NNUE_DEFAULT_FILE=\"${network_file}\"")
endfunction()
