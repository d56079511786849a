# jx_add_deliverable: links one plug-in library with the shell and the framework into Linux
# bundles: "<NAME>.vst3/Contents/x86_64-linux/<NAME>.so" and "<NAME>.clap".
#
#   jx_add_deliverable(<target> NAME "JX FET" PLUGIN <library> PLUGIN_CODE Jfet
#                      FORMATS VST3 CLAP CLAP_ID com.gravelhorn.jx.fet
#                      CLAP_FEATURES audio-effect compressor [OUTPUT_DIR <dir>])

include(${CMAKE_CURRENT_LIST_DIR}/JxPlugin.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/JxVst3Client.cmake)

set(JX_MANUFACTURER "Gravelhorn Labs")
set(JX_MANUFACTURER_CODE "Grvl")
set(JX_BUNDLE_DIR "${CMAKE_BINARY_DIR}/bundles")

function(_jx_fourcc_hex out code)
  string(HEX "${code}" hex)
  set(${out} "0x${hex}" PARENT_SCOPE)
endfunction()

function(jx_add_deliverable target)
  cmake_parse_arguments(JX "" "NAME;PLUGIN;PLUGIN_CODE;CLAP_ID;OUTPUT_DIR" "FORMATS;CLAP_FEATURES" ${ARGN})
  if(NOT JX_OUTPUT_DIR)
    set(JX_OUTPUT_DIR "${JX_BUNDLE_DIR}")
  endif()
  _jx_fourcc_hex(manufacturer_hex "${JX_MANUFACTURER_CODE}")
  _jx_fourcc_hex(plugin_hex "${JX_PLUGIN_CODE}")
  set(version "${PROJECT_VERSION}")
  math(EXPR version_hex "(${PROJECT_VERSION_MAJOR} << 16) + (${PROJECT_VERSION_MINOR} << 8) + ${PROJECT_VERSION_PATCH}"
       OUTPUT_FORMAT HEXADECIMAL)

  if(VST3 IN_LIST JX_FORMATS)
    set(vst3 ${target}_vst3)
    add_library(${vst3} MODULE "${CMAKE_SOURCE_DIR}/deliverables/Vst3Entry.cpp")
    target_link_libraries(${vst3} PRIVATE ${JX_PLUGIN} jx_juce)
    target_include_directories(${vst3} PRIVATE "${JX_VST3_CLIENT_DIR}"
        "${JUCE_MODULES_DIR}/juce_audio_processors/format_types/VST3_SDK")
    target_compile_definitions(${vst3} PRIVATE
        JucePlugin_Name="${JX_NAME}"
        JucePlugin_Desc="${JX_NAME}"
        JucePlugin_Manufacturer="${JX_MANUFACTURER}"
        JucePlugin_ManufacturerWebsite=""
        JucePlugin_ManufacturerEmail=""
        JucePlugin_ManufacturerCode=${manufacturer_hex}
        JucePlugin_PluginCode=${plugin_hex}
        JucePlugin_IsSynth=0 JucePlugin_WantsMidiInput=0 JucePlugin_ProducesMidiOutput=0
        JucePlugin_IsMidiEffect=0 JucePlugin_EditorRequiresKeyboardFocus=0
        JucePlugin_Version=${version}
        JucePlugin_VersionString="${version}"
        JucePlugin_VersionCode=${version_hex}
        JucePlugin_VSTUniqueID=JucePlugin_PluginCode
        JucePlugin_VSTCategory=kPlugCategEffect
        JucePlugin_Vst3Category="Fx"
        JucePlugin_VSTNumMidiInputs=16 JucePlugin_VSTNumMidiOutputs=16)
    set_target_properties(${vst3} PROPERTIES
        PREFIX "" SUFFIX ".so" OUTPUT_NAME "${JX_NAME}"
        LIBRARY_OUTPUT_DIRECTORY "${JX_OUTPUT_DIR}/${JX_NAME}.vst3/Contents/x86_64-linux"
        CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
    target_link_options(${vst3} PRIVATE "-Wl,--no-undefined"
        "LINKER:--version-script=${CMAKE_SOURCE_DIR}/deliverables/Vst3Exports.map")
    # The VST3 client unit is as heavy as a framework unit; sanitizer trees build it the way they
    # build the framework (its findings are not ours), which halves its time and memory there.
    if(JX_SANITIZE)
      target_compile_options(${vst3} PRIVATE -O1 -fno-sanitize=undefined)
    endif()
    set_property(TARGET ${vst3} APPEND PROPERTY LINK_DEPENDS "${CMAKE_SOURCE_DIR}/deliverables/Vst3Exports.map")
  endif()

  if(CLAP IN_LIST JX_FORMATS)
    set(clap ${target}_clap)
    string(REPLACE ";" "\", \"" features "${JX_CLAP_FEATURES}")
    set(identity "${CMAKE_CURRENT_BINARY_DIR}/${target}_clap_identity.cpp")
    file(WRITE "${identity}.in"
"#include \"shell/clap/ClapIdentity.h\"
const jx::clap::PluginIdentity& jx::clap::pluginIdentity()
{
    static const char* const features[] = { \"${features}\", nullptr };
    static const PluginIdentity identity { \"${JX_CLAP_ID}\", \"${JX_NAME}\", \"${JX_MANUFACTURER}\", \"${version}\", features };
    return identity;
}
")
    configure_file("${identity}.in" "${identity}" COPYONLY)
    add_library(${clap} MODULE "${identity}")
    target_link_libraries(${clap} PRIVATE jx_clap ${JX_PLUGIN} jx_juce)
    set_target_properties(${clap} PROPERTIES
        PREFIX "" SUFFIX ".clap" OUTPUT_NAME "${JX_NAME}"
        LIBRARY_OUTPUT_DIRECTORY "${JX_OUTPUT_DIR}"
        CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
    target_link_options(${clap} PRIVATE "-Wl,--no-undefined")
  endif()
endfunction()
