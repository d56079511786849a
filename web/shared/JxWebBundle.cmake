# Page scripts are served as one file per plug-in: the shared page code followed by the
# plug-in's own module code, in the order a "*.bundle" list gives (one path per line, relative
# to the list; blank lines and lines starting with '#' are skipped). Files are joined with "\n".
#
#   include(${CMAKE_SOURCE_DIR}/web/shared/JxWebBundle.cmake)
#   jx_web_bundle(${CMAKE_CURRENT_BINARY_DIR}/jx-fet.js ${CMAKE_SOURCE_DIR}/plugins/fet/web/jx-fet.bundle)
#
# The output is produced at build time. The editors embed the same join themselves (one "\n"
# between two sources); run as a script (cmake -DLIST=<list> -DOUT=<dir>/jx-fet.js -P
# JxWebBundle.cmake) it writes the script next to a copy of index.html for a look in a plain
# browser (browser mode).

function(jx_web_bundle_sources out listfile)
  get_filename_component(base "${listfile}" DIRECTORY)
  file(STRINGS "${listfile}" lines)
  set(sources)
  foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    if(line STREQUAL "" OR line MATCHES "^#")
      continue()
    endif()
    get_filename_component(abs "${base}/${line}" ABSOLUTE)
    list(APPEND sources "${abs}")
  endforeach()
  set(${out} ${sources} PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE)
  jx_web_bundle_sources(sources "${LIST}")
  set(text "")
  set(first TRUE)
  foreach(src IN LISTS sources)
    file(READ "${src}" content)
    if(NOT first)
      string(APPEND text "\n")
    endif()
    string(APPEND text "${content}")
    set(first FALSE)
  endforeach()
  file(WRITE "${OUT}.tmp" "${text}")
  file(RENAME "${OUT}.tmp" "${OUT}")
  return()
endif()

function(jx_web_bundle output listfile)
  jx_web_bundle_sources(sources "${listfile}")
  add_custom_command(OUTPUT "${output}"
      COMMAND "${CMAKE_COMMAND}" "-DLIST=${listfile}" "-DOUT=${output}" -P "${CMAKE_CURRENT_FUNCTION_LIST_FILE}"
      DEPENDS ${sources} "${listfile}" "${CMAKE_CURRENT_FUNCTION_LIST_FILE}"
      COMMENT "Bundling page script ${output}"
      VERBATIM)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${listfile}")
endfunction()
