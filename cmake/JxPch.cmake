# Precompiled framework headers for the project's own units.
#
#   jx_use_framework_pch(<target>)
#
# Gives <target> a precompiled header of the framework's module headers, shared with every other
# target of the same kind: the headers are compiled once per tree and kind, not once per target.
# Call it anywhere after add_library/add_executable; the kind is settled at the end of the
# configure step, from what the target links by then:
#   - the framework flavour: jx_juce (plug-in) or jx_juce_host (host), found through the links;
#     a target that links neither gets nothing, one that links both gets nothing either;
#   - executables (-fPIE) and libraries (-fPIC): the compiler refuses a header precompiled with
#     the other setting.
# A source that must set framework options before its first framework include opts out with
#   set_source_files_properties(<file> PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
# JX_PCH=OFF builds without any of this (the sources still include what they use).

option(JX_PCH "Precompile the framework headers for the project's own units" ON)

# What the project's own units include from the framework, and everything those pull in.
set(JX_PCH_HEADERS
    <juce_audio_processors/juce_audio_processors.h>
    <juce_audio_formats/juce_audio_formats.h>
    <juce_gui_extra/juce_gui_extra.h>
    <juce_dsp/juce_dsp.h>)

function(jx_use_framework_pch target)
  if(NOT JX_PCH)
    return()
  endif()
  # Deferred arguments are read when the call runs: the name is written into the call now.
  cmake_language(EVAL CODE
      "cmake_language(DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]] CALL _jx_apply_framework_pch [[${target}]])")
endfunction()

# Collects the targets <target> links, directly or through other targets' interfaces.
function(_jx_linked_targets target out)
  set(pending "${target}")
  set(seen "")
  while(pending)
    list(POP_FRONT pending current)
    if(NOT TARGET "${current}" OR current IN_LIST seen)
      continue()
    endif()
    get_target_property(aliased "${current}" ALIASED_TARGET)
    if(aliased)
      set(current "${aliased}")
    endif()
    list(APPEND seen "${current}")
    get_target_property(imported "${current}" IMPORTED)
    get_target_property(type "${current}" TYPE)
    set(links "")
    if(NOT imported AND NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(direct "${current}" LINK_LIBRARIES)
      if(direct)
        list(APPEND links ${direct})
      endif()
    endif()
    get_target_property(interface "${current}" INTERFACE_LINK_LIBRARIES)
    if(interface)
      list(APPEND links ${interface})
    endif()
    foreach(link IN LISTS links)
      # Static libraries list their private links as $<LINK_ONLY:name>.
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
      list(APPEND pending "${link}")
    endforeach()
  endwhile()
  set(${out} "${seen}" PARENT_SCOPE)
endfunction()

# The target that owns the precompiled header of one framework flavour and one kind of code.
function(_jx_framework_pch_owner framework kind out)
  set(owner "${framework}_pch_${kind}")
  if(NOT TARGET "${owner}")
    set(source "${CMAKE_BINARY_DIR}/framework-pch/${owner}.cpp")
    file(CONFIGURE OUTPUT "${source}" CONTENT "// Owns the framework's precompiled header.\n")
    add_library(${owner} OBJECT "${source}")
    target_link_libraries(${owner} PRIVATE ${framework})
    if(kind STREQUAL "executable")
      # The flags an executable's units get, so that the header suits them.
      set_target_properties(${owner} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
      target_compile_options(${owner} PRIVATE -fPIE)
    endif()
    target_precompile_headers(${owner} PRIVATE ${JX_PCH_HEADERS})
  endif()
  set(${out} "${owner}" PARENT_SCOPE)
endfunction()

function(_jx_apply_framework_pch target)
  get_target_property(own_headers "${target}" PRECOMPILE_HEADERS)
  get_target_property(reused "${target}" PRECOMPILE_HEADERS_REUSE_FROM)
  if(own_headers OR reused)
    return()
  endif()

  _jx_linked_targets("${target}" linked)
  set(framework "")
  foreach(flavour jx_juce jx_juce_host)
    if(flavour IN_LIST linked)
      list(APPEND framework ${flavour})
    endif()
  endforeach()
  list(LENGTH framework flavours)
  if(NOT flavours EQUAL 1)
    return()
  endif()

  get_target_property(type "${target}" TYPE)
  get_target_property(pic "${target}" POSITION_INDEPENDENT_CODE)
  if(NOT pic)
    return()
  endif()
  if(type STREQUAL "EXECUTABLE")
    set(kind executable)
  else()
    set(kind library)
  endif()
  _jx_framework_pch_owner(${framework} ${kind} owner)
  target_precompile_headers("${target}" REUSE_FROM "${owner}")
endfunction()
