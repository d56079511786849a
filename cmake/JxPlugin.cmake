# jx_add_plugin(<name>
#     NAME "JX FET" PROCESSOR jx::FetCompProcessor EDITOR jx::FetCompEditor
#     CODE Jfet CLAP_ID com.gravelhorn.jx.fet FEATURES audio-effect compressor
#     (CLAP_ID and FEATURES only with CLAP among the FORMATS)
#     [PRESETS jx::fet::FetCompEditor::factoryPresets] [TAG jx-fet] [FORMATS VST3 CLAP] [DSP_LINKS jx_other_dsp ...] [DSP_DIR dsp] [WEB_DIR web]
#     [TEST_ONLY])
#
# One plug-in from its folder: dsp/*.cpp (no framework), processor/*.cpp, editor/*.cpp with the
# page in web/ (index.html, and <TAG>.bundle when the page has a module script; the served files
# come from `jx::pages::<name>()`). Makes
#   jx_<name>_dsp        framework-free engines; links the shell's framework-free helpers and
#                        only other plug-ins' dsp targets (DSP_LINKS)
#   jx_<name>_processor  the processor on the unit shell
#   jx_<name>_editor     the editor and its embedded page
#   jx_<name>            processor with its editor: jx::plugins::create_<name>() for tests, and
#                        createPluginFilter() for the deliverables (in its own object, so one
#                        program may hold several plug-ins)
# and the bundles jx_<name>_vst3 / jx_<name>_clap (cmake/JxDeliverable.cmake), and registers the
# plug-in (JX_PLUGINS and its JX_PLUGIN_<name>_* properties) for the tests. The processor never
# links the editor: the two meet only in jx_<name>.
# Classes are found by name: PROCESSOR jx::FetCompProcessor is processor/FetCompProcessor.h.

# The shell's libraries that engines may use: none of them reaches the framework.
set(_jx_framework_free_shell jx_dsp jx_chassis jx_platform)


function(_jx_plugin_class_header out folder class)
  string(REGEX REPLACE "^.*::" "" leaf "${class}")
  set(${out} "${folder}/${leaf}.h" PARENT_SCOPE)
endfunction()

function(_jx_plugin_sources out dir)
  file(GLOB sources CONFIGURE_DEPENDS "${dir}/*.cpp")
  list(SORT sources)
  set(${out} ${sources} PARENT_SCOPE)
endfunction()

# Registers `value` of a plug-in's identity (its code, CLAP id or name) and refuses one that another
# plug-in already has: two deliverables must never claim the same identity in a host.
function(_jx_refuse_duplicate property label value name)
  get_property(owners GLOBAL PROPERTY ${property})
  foreach(owner IN LISTS owners)
    string(REPLACE "=" ";" pair "${owner}")
    list(GET pair 0 seen)
    list(GET pair 1 other)
    if(seen STREQUAL value)
      message(FATAL_ERROR "jx_add_plugin(${name}): ${label} '${value}' is already taken by plug-in '${other}'")
    endif()
  endforeach()
  set_property(GLOBAL APPEND PROPERTY ${property} "${value}=${name}")
endfunction()

# jx_add_plugin_dsp(<name> [DSP_DIR dsp] [DSP_LINKS ...]): only the engines of a plug-in, as
# jx_<name>_dsp (framework-free, see above). jx_add_plugin makes its dsp target with this, so a
# plug-in whose engines come first can build them before it is registered, unchanged.
function(jx_add_plugin_dsp name)
  cmake_parse_arguments(D "" "DSP_DIR" "DSP_LINKS" ${ARGN})
  if(NOT D_DSP_DIR)
    set(D_DSP_DIR dsp)
  endif()
  set(dsp jx_${name}_dsp)
  _jx_plugin_sources(dsp_sources "${CMAKE_CURRENT_SOURCE_DIR}/${D_DSP_DIR}")
  if(dsp_sources)
    add_library(${dsp} STATIC ${dsp_sources})
    set(dsp_scope PUBLIC)
  else()
    add_library(${dsp} INTERFACE)
    set(dsp_scope INTERFACE)
  endif()
  target_include_directories(${dsp} ${dsp_scope} "${CMAKE_SOURCE_DIR}")
  target_link_libraries(${dsp} ${dsp_scope} jx_dsp)
  foreach(link IN LISTS D_DSP_LINKS)
    if(NOT link MATCHES "^jx_[a-z0-9_]+_dsp$" AND NOT link IN_LIST _jx_framework_free_shell)
      message(FATAL_ERROR "jx_add_plugin_dsp(${name}): DSP_LINKS may name other plug-ins' dsp targets and the "
                          "shell's framework-free libraries (${_jx_framework_free_shell}) only, not '${link}'")
    endif()
    target_link_libraries(${dsp} ${dsp_scope} ${link})
  endforeach()
endfunction()

function(jx_add_plugin name)
  cmake_parse_arguments(P "TEST_ONLY" "NAME;PROCESSOR;EDITOR;PRESETS;CODE;CLAP_ID;TAG;WEB_DIR;DSP_DIR"
                        "FEATURES;FORMATS;DSP_LINKS" ${ARGN})
  if(NOT P_DSP_DIR)
    set(P_DSP_DIR dsp)
  endif()
  if(NOT P_FORMATS)
    set(P_FORMATS VST3 CLAP)
  endif()
  # A VST3-only plug-in (FORMATS VST3) needs no CLAP identity.
  set(required_keys NAME PROCESSOR EDITOR CODE)
  if(CLAP IN_LIST P_FORMATS)
    list(APPEND required_keys CLAP_ID FEATURES)
  endif()
  foreach(required IN LISTS required_keys)
    if(NOT P_${required})
      message(FATAL_ERROR "jx_add_plugin(${name}): ${required} is required")
    endif()
  endforeach()
  if(NOT P_WEB_DIR)
    set(P_WEB_DIR web)
  endif()
  string(LENGTH "${P_CODE}" code_length)
  if(NOT code_length EQUAL 4)
    message(FATAL_ERROR "jx_add_plugin(${name}): CODE must be four characters, not '${P_CODE}'")
  endif()
  _jx_refuse_duplicate(JX_PLUGIN_CODES "plug-in code" "${P_CODE}" ${name})
  if(P_CLAP_ID)
    _jx_refuse_duplicate(JX_PLUGIN_CLAP_IDS "CLAP id" "${P_CLAP_ID}" ${name})
  endif()
  _jx_refuse_duplicate(JX_PLUGIN_NAMES "name" "${P_NAME}" ${name})

  set(dir "${CMAKE_CURRENT_SOURCE_DIR}")
  set(dsp jx_${name}_dsp)
  set(processor jx_${name}_processor)
  set(editor jx_${name}_editor)

  # Engines: no framework, only the shell's framework-free helpers and other engines.
  jx_add_plugin_dsp(${name} DSP_DIR ${P_DSP_DIR} DSP_LINKS ${P_DSP_LINKS})

  _jx_plugin_sources(processor_sources "${dir}/processor")
  add_library(${processor} STATIC ${processor_sources})
  target_link_libraries(${processor} PUBLIC jx_shell ${dsp})
  jx_use_framework_pch(${processor})

  _jx_plugin_sources(editor_sources "${dir}/editor")
  add_library(${editor} STATIC ${editor_sources})
  target_link_libraries(${editor} PUBLIC jx_editor_shell ${processor})
  jx_use_framework_pch(${editor})
  if(NOT P_TAG)
    string(REPLACE "_" "" P_TAG "jx-${name}")
  endif()
  set(page_args FUNCTION "jx::pages::${name}" PAGE "${dir}/${P_WEB_DIR}/index.html")
  if(EXISTS "${dir}/${P_WEB_DIR}/${P_TAG}.bundle")
    list(APPEND page_args BUNDLE "${dir}/${P_WEB_DIR}/${P_TAG}.bundle")
  endif()
  jx_add_web_page(${editor} ${page_args})

  # The processor with its editor, as hosts create it.
  _jx_plugin_class_header(processor_header processor "${P_PROCESSOR}")
  _jx_plugin_class_header(editor_header editor "${P_EDITOR}")
  file(RELATIVE_PATH rel "${CMAKE_SOURCE_DIR}" "${dir}")
  set(generated "${CMAKE_CURRENT_BINARY_DIR}/jx_${name}_entry")
  file(MAKE_DIRECTORY "${generated}")
  set(create_function "create_${name}")
  if(P_PRESETS)
    set(presets_result "&${P_PRESETS}()")
  else()
    set(presets_result "nullptr")
  endif()
  file(CONFIGURE OUTPUT "${generated}/Create.cpp" CONTENT
"#include \"${rel}/${processor_header}\"
#include \"${rel}/${editor_header}\"

namespace jx::plugins
{
juce::AudioProcessor* ${create_function}()
{
    return new PluginWithEditor<${P_PROCESSOR}, ${P_EDITOR}>();
}

const PresetTable* presets_${name}()
{
    return ${presets_result};
}
} // namespace jx::plugins
")
  file(CONFIGURE OUTPUT "${generated}/Filter.cpp" CONTENT
"#include <juce_audio_processors/juce_audio_processors.h>

namespace jx::plugins
{
juce::AudioProcessor* ${create_function}();
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return jx::plugins::${create_function}();
}
")
  add_library(jx_${name} STATIC "${generated}/Create.cpp" "${generated}/Filter.cpp")
  target_link_libraries(jx_${name} PUBLIC ${editor} ${processor})

  set_property(GLOBAL APPEND PROPERTY JX_PLUGINS ${name})
  set(prefix JX_PLUGIN_${name})
  set_property(GLOBAL PROPERTY ${prefix}_NAME "${P_NAME}")
  set_property(GLOBAL PROPERTY ${prefix}_CODE "${P_CODE}")
  set_property(GLOBAL PROPERTY ${prefix}_CLAP_ID "${P_CLAP_ID}")
  set_property(GLOBAL PROPERTY ${prefix}_FEATURES "${P_FEATURES}")
  set_property(GLOBAL PROPERTY ${prefix}_FORMATS "${P_FORMATS}")
  set_property(GLOBAL PROPERTY ${prefix}_TAG "${P_TAG}")
  set_property(GLOBAL PROPERTY ${prefix}_TEST_ONLY "${P_TEST_ONLY}")
  set_property(GLOBAL PROPERTY ${prefix}_DIR "${dir}")

  # The bundles, named after the plug-in; test-only plug-ins stay out of the installed set.
  set(output_dir "${JX_BUNDLE_DIR}")
  if(P_TEST_ONLY)
    set(output_dir "${CMAKE_BINARY_DIR}/test-bundles")
  endif()
  jx_add_deliverable(jx_${name} NAME "${P_NAME}" PLUGIN jx_${name} PLUGIN_CODE ${P_CODE}
                     FORMATS ${P_FORMATS} CLAP_ID ${P_CLAP_ID} CLAP_FEATURES ${P_FEATURES}
                     OUTPUT_DIR "${output_dir}")
endfunction()

# jx_plugin_property(<out> <plugin> <NAME|CODE|CLAP_ID|FEATURES|FORMATS|TAG|TEST_ONLY|DIR>)
function(jx_plugin_property out name key)
  get_property(value GLOBAL PROPERTY JX_PLUGIN_${name}_${key})
  set(${out} "${value}" PARENT_SCOPE)
endfunction()


# jx_add_plugin_registry(<target>): a library with jx::test::registeredPlugins() over every plug-in
# registered so far (tests/support/PluginRegistry.h), linking each plug-in with its editor. Each
# plug-in keeps its test expectations in tests/<name>/conformance.json. Also <target>_bundles,
# jx::test::registeredBundles() (tests/support/PluginBundles.h): the same plug-ins' bundles and
# expectations without their code, compiled with the framework of the program that links it, for
# programs that load the bundles through the framework's hosting flavour.
function(jx_add_plugin_registry target)
  get_property(plugins GLOBAL PROPERTY JX_PLUGINS)
  set(declarations "")
  set(rows "")
  set(bundle_rows "")
  set(links "")
  foreach(name IN LISTS plugins)
    foreach(key NAME TAG TEST_ONLY FORMATS)
      jx_plugin_property(${key} ${name} ${key})
    endforeach()
    set(conformance "${CMAKE_SOURCE_DIR}/tests/${name}/conformance.json")
    if(NOT EXISTS "${conformance}")
      message(FATAL_ERROR "plug-in '${name}' has no ${conformance}: every plug-in states what the suites expect of it")
    endif()
    set(vst3 "")
    set(clap "")
    if(VST3 IN_LIST FORMATS)
      set(vst3 "$<TARGET_FILE:jx_${name}_vst3>")
    endif()
    if(CLAP IN_LIST FORMATS)
      set(clap "$<TARGET_FILE:jx_${name}_clap>")
    endif()
    if(TEST_ONLY)
      set(test_only true)
    else()
      set(test_only false)
    endif()
    string(APPEND declarations "juce::AudioProcessor* create_${name}();\nconst PresetTable* presets_${name}();\n")
    string(APPEND rows "        { \"${name}\", \"${NAME}\", \"${TAG}\", ${test_only}, &create_${name}, &presets_${name},\n"
                       "          \"${vst3}\", \"${clap}\", juce::File (\"${conformance}\"),\n"
                       "          juce::File (\"$<TARGET_PROPERTY:jx_${name}_editor,JX_SERVED_DIR>\") },\n")
    string(APPEND bundle_rows "        { \"${name}\", \"${NAME}\", ${test_only}, \"${vst3}\", \"${clap}\",\n"
                              "          juce::File (\"${conformance}\") },\n")
    list(APPEND links jx_${name})
  endforeach()

  set(source "${CMAKE_CURRENT_BINARY_DIR}/${target}/PluginRegistryTable.cpp")
  file(GENERATE OUTPUT "${source}" CONTENT
"#include \"tests/support/PluginRegistry.h\"

namespace jx::plugins
{
${declarations}}

namespace jx::test
{
const std::vector<RegisteredPlugin>& registeredPlugins()
{
    using namespace jx::plugins;
    static const std::vector<RegisteredPlugin> plugins {
${rows}    };
    return plugins;
}
} // namespace jx::test
")
  add_library(${target} STATIC "${source}" "${CMAKE_SOURCE_DIR}/tests/support/PluginRegistry.cpp"
              "${CMAKE_SOURCE_DIR}/tests/support/ConformanceSpec.cpp")
  target_include_directories(${target} PUBLIC "${CMAKE_SOURCE_DIR}")
  target_link_libraries(${target} PUBLIC ${links} GTest::gtest)

  set(bundle_source "${CMAKE_CURRENT_BINARY_DIR}/${target}/PluginBundleTable.cpp")
  file(GENERATE OUTPUT "${bundle_source}" CONTENT
"#include \"tests/support/PluginBundles.h\"

namespace jx::test
{
const std::vector<PluginBundle>& registeredBundles()
{
    static const std::vector<PluginBundle> bundles {
${bundle_rows}    };
    return bundles;
}
} // namespace jx::test
")
  # Sources, not a library: they take the framework flavour of whichever program links them.
  add_library(${target}_bundles INTERFACE)
  target_sources(${target}_bundles INTERFACE "${bundle_source}" "${CMAKE_SOURCE_DIR}/tests/support/ConformanceSpec.cpp")
  target_include_directories(${target}_bundles INTERFACE "${CMAKE_SOURCE_DIR}")
  target_link_libraries(${target}_bundles INTERFACE GTest::gtest)

  foreach(name IN LISTS plugins)
    jx_plugin_property(FORMATS ${name} FORMATS)
    foreach(format IN LISTS FORMATS)
      string(TOLOWER "${format}" suffix)
      add_dependencies(${target} jx_${name}_${suffix})
      add_dependencies(${target}_bundles jx_${name}_${suffix})
    endforeach()
  endforeach()
endfunction()
