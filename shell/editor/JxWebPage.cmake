# jx_add_web_page(<target> FUNCTION <namespace::name> PAGE <index.html> [BUNDLE <name.bundle>])
#
# Embeds a faceplate page into <target> as byte arrays and defines
# `jx::WebResourceTable <namespace::name>()` listing the served files:
#   "/index.html"                   PAGE
#   "/<name>.js"                    the files the BUNDLE lists, concatenated in order
#   "/juce/index.js"                the framework's frontend library, unchanged
#   "/juce/check_native_interop.js" the framework's interop check, unchanged
# A bundle file lists one source per line, relative to the bundle's folder; blank lines and lines
# starting with '#' are skipped; the sources are joined with "\n".

set(JX_EMBED_WEB_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/EmbedWebFiles.cmake" CACHE INTERNAL "")

function(jx_add_web_page target)
  cmake_parse_arguments(W "" "FUNCTION;PAGE;BUNDLE" "" ${ARGN})
  get_filename_component(page "${W_PAGE}" ABSOLUTE)
  set(juce_scripts "${JUCE_MODULES_DIR}/juce_gui_extra/native/javascript")
  set(manifest_text "/index.html|html|${page}\n")
  set(inputs "${page}")

  if(W_BUNDLE)
    get_filename_component(bundle "${W_BUNDLE}" ABSOLUTE)
    get_filename_component(bundle_dir "${bundle}" DIRECTORY)
    get_filename_component(script_name "${bundle}" NAME_WE)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${bundle}")
    file(STRINGS "${bundle}" lines)
    set(sources "")
    foreach(line IN LISTS lines)
      string(STRIP "${line}" line)
      if(line STREQUAL "" OR line MATCHES "^#")
        continue()
      endif()
      get_filename_component(source "${bundle_dir}/${line}" ABSOLUTE)
      if(NOT EXISTS "${source}")
        message(FATAL_ERROR "${bundle} lists ${line}, which does not exist")
      endif()
      list(APPEND sources "${source}")
    endforeach()
    list(APPEND inputs ${sources})
    string(REPLACE ";" "," joined "${sources}")
    string(APPEND manifest_text "/${script_name}.js|js|${joined}\n")
  endif()

  string(APPEND manifest_text "/juce/index.js|js|${juce_scripts}/index.js\n")
  string(APPEND manifest_text "/juce/check_native_interop.js|js|${juce_scripts}/check_native_interop.js\n")
  list(APPEND inputs "${juce_scripts}/index.js" "${juce_scripts}/check_native_interop.js")

  set(out_dir "${CMAKE_CURRENT_BINARY_DIR}/${target}_web")
  set(manifest "${out_dir}/served-files.txt")
  set(output "${out_dir}/ServedFiles.cpp")
  file(MAKE_DIRECTORY "${out_dir}")
  file(CONFIGURE OUTPUT "${manifest}" CONTENT "${manifest_text}")

  add_custom_command(OUTPUT "${output}"
      COMMAND "${CMAKE_COMMAND}" -DOUTPUT=${output} -DFUNCTION=${W_FUNCTION} -DMANIFEST=${manifest}
              -P "${JX_EMBED_WEB_SCRIPT}"
      DEPENDS ${inputs} "${manifest}" "${JX_EMBED_WEB_SCRIPT}"
      COMMENT "Embedding the page of ${target}"
      VERBATIM)
  target_sources(${target} PRIVATE "${output}")
endfunction()
