# kelvora_embed_assets(<target> <input_dir>): a static library <target> that defines
# kelvora::embedded_asset_table() over every file under <input_dir>, brotli-compressed, with a
# perfect-hash lookup. The host tool kelvora-embed generates the source at build time.

set_property(GLOBAL PROPERTY KELVORA_EMBED_SHELL_DIR "${CMAKE_CURRENT_LIST_DIR}/..")

function(kelvora_embed_assets target input_dir)
  get_property(shell_dir GLOBAL PROPERTY KELVORA_EMBED_SHELL_DIR)
  if(NOT TARGET kelvora-embed)
    add_executable(kelvora-embed "${shell_dir}/tools/embed_assets.cpp")
    target_include_directories(kelvora-embed PRIVATE "${shell_dir}/src")
    target_link_libraries(kelvora-embed PRIVATE PkgConfig::BROTLI)
  endif()

  get_filename_component(input_dir "${input_dir}" ABSOLUTE)
  set(out_dir "${CMAKE_CURRENT_BINARY_DIR}/${target}")
  set(out_cpp "${out_dir}/asset_table.cpp")
  set(out_blob "${out_dir}/assets.bin")
  file(MAKE_DIRECTORY "${out_dir}")

  file(GLOB_RECURSE inputs CONFIGURE_DEPENDS LIST_DIRECTORIES false FOLLOW_SYMLINKS
       "${input_dir}/*")
  # The file list, rewritten only when it changes, makes a removed file trigger a new embed too
  # (the remaining files alone would all be older than the output).
  set(list_file "${out_dir}/inputs.txt")
  string(REPLACE ";" "\n" listing "${inputs}")
  set(old_listing "")
  if(EXISTS "${list_file}")
    file(READ "${list_file}" old_listing)
  endif()
  if(NOT old_listing STREQUAL listing)
    file(WRITE "${list_file}" "${listing}")
  endif()

  add_custom_command(
    OUTPUT "${out_cpp}" "${out_blob}"
    COMMAND kelvora-embed "${input_dir}" "${out_cpp}" "${out_blob}" "${target}"
    DEPENDS kelvora-embed ${inputs} "${list_file}"
    COMMENT "Embedding ${input_dir} into ${target}"
    VERBATIM)
  # The blob enters the object through .incbin, which the compiler's dependency scan misses.
  set_source_files_properties("${out_cpp}" PROPERTIES OBJECT_DEPENDS "${out_blob}")

  add_library(${target} STATIC "${out_cpp}")
  target_link_libraries(${target} PUBLIC kelvora_shell_lib)
endfunction()
