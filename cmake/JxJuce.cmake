# JUCE 8 from the pinned Debian package (tools/fetch-juce.sh), compiled once into static
# libraries that every deliverable, tool and test links.

file(STRINGS "${CMAKE_SOURCE_DIR}/cmake/deps.lock" _jx_lock REGEX "^JUCE_VERSION=")
string(REGEX REPLACE "^JUCE_VERSION=" "" JX_JUCE_VERSION "${_jx_lock}")
set(JX_JUCE_ROOT "${CMAKE_SOURCE_DIR}/.deps/juce-${JX_JUCE_VERSION}" CACHE PATH "Extracted JUCE package")

if(NOT EXISTS "${JX_JUCE_ROOT}/.complete")
  execute_process(COMMAND bash "${CMAKE_SOURCE_DIR}/tools/fetch-juce.sh" RESULT_VARIABLE _jx_fetch)
  if(NOT _jx_fetch EQUAL 0)
    message(FATAL_ERROR "Could not fetch JUCE ${JX_JUCE_VERSION}; run tools/setup.sh")
  endif()
endif()

# The package's audio-format code uses the system's codec libraries.
find_package(PkgConfig REQUIRED)
pkg_check_modules(JX_AUDIO_CODECS REQUIRED IMPORTED_TARGET flac vorbisfile vorbisenc vorbis ogg)

find_package(JUCE ${JX_JUCE_VERSION} EXACT CONFIG REQUIRED
             PATHS "${JX_JUCE_ROOT}/usr/lib/x86_64-linux-gnu/cmake" NO_DEFAULT_PATH)

set(JX_JUCE_MODULES
    juce::juce_core juce::juce_events juce::juce_data_structures juce::juce_graphics
    juce::juce_gui_basics juce::juce_gui_extra juce::juce_audio_basics
    juce::juce_audio_processors juce::juce_audio_formats juce::juce_dsp)

set(JX_JUCE_COMMON_DEFINITIONS
    JUCE_WEB_BROWSER=1
    JUCE_USE_CURL=0
    
    JUCE_REPORT_APP_USAGE=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    JUCE_SILENCE_XCODE_15_LINKER_WARNING=1
    JUCE_USE_XRANDR=1
    JUCE_USE_XINERAMA=1
    JucePlugin_Build_VST=0 JucePlugin_Build_AU=0 JucePlugin_Build_AUv3=0 JucePlugin_Build_AAX=0
    JucePlugin_Build_Standalone=0 JucePlugin_Build_Unity=0 JucePlugin_Build_LV2=0
    JucePlugin_Enable_ARA=0 JucePlugin_Enable_IAA=0)

# Where the modules' sources are compiled. Only juce_audio_processors reads the flavour settings
# below, so the other modules are compiled once, into jx_juce_base, and each flavour compiles
# juce_audio_processors alone. A library names its part in JX_JUCE_COMPILES; every other target
# that sees the modules gets their headers and settings only.
set(JX_JUCE_BASE_MODULES
    juce_core juce_events juce_data_structures juce_graphics juce_gui_basics juce_gui_extra
    juce_audio_basics juce_audio_formats juce_dsp)
set(JX_JUCE_FLAVOUR_MODULES juce_audio_processors)

function(_jx_compile_module_sources_in part)
  foreach(module IN LISTS ARGN)
    get_target_property(sources ${module} INTERFACE_SOURCES)
    set_property(TARGET ${module} PROPERTY INTERFACE_SOURCES
        "$<$<STREQUAL:$<TARGET_PROPERTY:JX_JUCE_COMPILES>,${part}>:${sources}>")
  endforeach()
endfunction()
_jx_compile_module_sources_in(base ${JX_JUCE_BASE_MODULES})
_jx_compile_module_sources_in(flavour ${JX_JUCE_FLAVOUR_MODULES})

# _jx_juce_library(<name> <part> <extra definitions...>): one static library of framework code.
function(_jx_juce_library name part)
  add_library(${name} STATIC)
  set_target_properties(${name} PROPERTIES JX_JUCE_COMPILES ${part})
  target_link_libraries(${name}
      PRIVATE ${JX_JUCE_MODULES}
              juce::pkgconfig_JUCE_BROWSER_LINUX_DEPS juce::pkgconfig_JUCE_IMG_LINUX_DEPS
              PkgConfig::JX_AUDIO_CODECS
      PUBLIC juce::juce_recommended_warning_flags)
  if(JX_SANITIZE)
    # Sanitizer trees keep the framework's address/thread instrumentation, so our checks see
    # through it, but not its undefined-behaviour checks (its findings are not ours to act on):
    # with them, and fully optimised, one framework unit needs about 4 GB to compile.
    target_link_libraries(${name} INTERFACE juce::juce_recommended_config_flags)
    target_compile_options(${name} PRIVATE -O1)
    if(JX_SANITIZE MATCHES "undefined")
      target_compile_options(${name} PRIVATE -fno-sanitize=undefined)
    endif()
  else()
    target_link_libraries(${name} PUBLIC juce::juce_recommended_config_flags)
  endif()
  set_property(TARGET ${name} PROPERTY JOB_POOL_COMPILE jx_heavy)
  target_compile_definitions(${name} PUBLIC ${JX_JUCE_COMMON_DEFINITIONS} ${ARGN})
  # Consumers see the modules' headers and settings, but never compile their sources again.
  target_compile_definitions(${name} INTERFACE $<TARGET_PROPERTY:${name},COMPILE_DEFINITIONS>)
  target_include_directories(${name} INTERFACE $<TARGET_PROPERTY:${name},INCLUDE_DIRECTORIES>)
  set_target_properties(${name} PROPERTIES
      POSITION_INDEPENDENT_CODE ON
      VISIBILITY_INLINES_HIDDEN ON
      C_VISIBILITY_PRESET hidden
      CXX_VISIBILITY_PRESET hidden)
endfunction()

# The web view runs in a helper process that the framework carries inside itself. Its bytes are
# a generated source, kept in a small library of their own: a library holding generated code
# stays a build-order dependency of every static library above it (CMAKE_OPTIMIZE_DEPENDENCIES).
add_library(jx_juce_subprocess STATIC)
juce_link_with_embedded_linux_subprocess(jx_juce_subprocess)
target_compile_definitions(jx_juce_subprocess INTERFACE JUCE_USE_EXTERNAL_TEMPORARY_SUBPROCESS=1)
target_include_directories(jx_juce_subprocess INTERFACE $<TARGET_PROPERTY:jx_juce_subprocess,INCLUDE_DIRECTORIES>)

_jx_juce_library(jx_juce_base base)
target_link_libraries(jx_juce_base PUBLIC jx_juce_subprocess)

# Plug-in flavour: what a deliverable carries.
_jx_juce_library(jx_juce flavour JUCE_PLUGINHOST_VST3=0 JucePlugin_Build_VST3=1 JucePlugin_Build_CLAP=1)
# Host flavour: loads VST3 bundles (test host and tests).
_jx_juce_library(jx_juce_host flavour JUCE_PLUGINHOST_VST3=1 JucePlugin_Build_VST3=0 JucePlugin_Build_CLAP=0)
target_link_libraries(jx_juce PUBLIC jx_juce_base)
target_link_libraries(jx_juce_host PUBLIC jx_juce_base)

include(cmake/JxDeliverable.cmake)
