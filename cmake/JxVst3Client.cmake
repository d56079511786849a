# The framework's VST3 client unit, as every VST3 deliverable compiles it: a copy made at configure
# time in the build tree, with its state-trailer step and its parameter entry hardened. The
# installed framework stays untouched.
#
# The client trusts the private-data size stored near the end of a state block: a block whose
# stated size is larger than the block makes the subtraction wrap, and the client then reads far
# outside the block (a host crash from one session or preset file). The copy refuses such a block
# before it subtracts, and hands the framework's tree reader only a private section it wrote
# itself. Configure fails when the expected text is not found, so a framework update cannot drop
# the check unnoticed.
#
# Sets JX_VST3_CLIENT_DIR: the include folder holding "JxVst3Client.cpp".

include_guard(GLOBAL)

set(_jx_vst3_client_source "${JUCE_MODULES_DIR}/juce_audio_plugin_client/juce_audio_plugin_client_VST3.cpp")
set(JX_VST3_CLIENT_DIR "${CMAKE_BINARY_DIR}/vst3-client")

# The whole trailer step, so a changed layout fails here rather than keeping a stale check.
set(_jx_vst3_unchecked [=[
                privateDataSize = ByteOrder::swapIfBigEndian (privateDataSize);
                size -= privateDataSize + jucePrivDataIdentifierSize + sizeof (uint64);

                if (privateDataSize > 0)
                    setJucePrivateStateInformation (buffer + size, static_cast<int> (privateDataSize));

                size -= sizeof (uint64);
]=])

set(_jx_vst3_checked [=[
                privateDataSize = ByteOrder::swapIfBigEndian (privateDataSize);

                // The block holds: state, zero word, private data, its size, identifier. A size
                // that does not fit in front of its own field means a damaged block: refuse it.
                const auto trailerBytes = (uint64) (jucePrivDataIdentifierSize + 2 * sizeof (uint64));

                if (size < trailerBytes || privateDataSize > size - trailerBytes)
                    return;

                size -= privateDataSize + jucePrivDataIdentifierSize + sizeof (uint64);

                // Only the bypass flag lives here, and the tree reader trusts every count it
                // reads (a six-byte section stalls it for minutes): hand it nothing but one of the
                // two sections this client writes. Anything else is ignored, like a missing one.
                const auto isWrittenSection = [&] (bool bypassed)
                {
                    MemoryOutputStream written;
                    ValueTree section (kJucePrivateDataIdentifier);
                    section.setProperty ("Bypass", var (bypassed), nullptr);
                    section.writeToStream (written);
                    return written.getDataSize() == privateDataSize
                        && std::memcmp (written.getData(), buffer + size, written.getDataSize()) == 0;
                };

                if (privateDataSize > 0 && (isWrittenSection (false) || isWrittenSection (true)))
                    setJucePrivateStateInformation (buffer + size, static_cast<int> (privateDataSize));

                size -= sizeof (uint64);
]=])

# Each edit replaces text that must occur exactly once in the framework's file.
function(_jx_vst3_edit text_var expected replacement what)
  string(REPLACE "${expected}" "@JX_VST3_MARK@" _marked "${${text_var}}")
  string(REGEX MATCHALL "@JX_VST3_MARK@" _marks "${_marked}")
  list(LENGTH _marks _count)

  if(NOT _count EQUAL 1)
    message(FATAL_ERROR
        "The VST3 client in ${_jx_vst3_client_source} no longer holds the ${what} that "
        "cmake/JxVst3Client.cmake hardens (found ${_count} times, expected once). Check the "
        "new framework's code there and update the expected text and the check.")
  endif()

  string(REPLACE "@JX_VST3_MARK@" "${replacement}" _edited "${_marked}")
  set(${text_var} "${_edited}" PARENT_SCOPE)
endfunction()

# The controller's copy of a parameter: a NaN would be stored and shown as "nan".
set(_jx_vst3_controller_clamp [=[
        bool setNormalized (Vst::ParamValue v) override
        {
            v = jlimit (0.0, 1.0, v);
]=])

set(_jx_vst3_controller_finite [=[
        bool setNormalized (Vst::ParamValue v) override
        {
            if (! std::isfinite (v))
                return false;

            v = jlimit (0.0, 1.0, v);
]=])

# The one step through which host values (processor queue, controller, bypass) reach a parameter.
set(_jx_vst3_parameter_set [=[
static void setValueAndNotifyIfChanged (AudioProcessorParameter& param, float newValue)
{
    if (approximatelyEqual (param.getValue(), newValue))
        return;
]=])

set(_jx_vst3_parameter_finite [=[
static void setValueAndNotifyIfChanged (AudioProcessorParameter& param, float newValue)
{
    if (! std::isfinite (newValue) || approximatelyEqual (param.getValue(), newValue))
        return;
]=])

file(READ "${_jx_vst3_client_source}" _jx_vst3_text)
_jx_vst3_edit(_jx_vst3_text "${_jx_vst3_unchecked}" "${_jx_vst3_checked}" "private-data step")
_jx_vst3_edit(_jx_vst3_text "${_jx_vst3_controller_clamp}" "${_jx_vst3_controller_finite}" "controller's parameter clamp")
_jx_vst3_edit(_jx_vst3_text "${_jx_vst3_parameter_set}" "${_jx_vst3_parameter_finite}" "parameter-setting step")

file(WRITE "${JX_VST3_CLIENT_DIR}/JxVst3Client.cpp.in" "${_jx_vst3_text}")
# Rewritten only when it differs, so a reconfigure does not rebuild every bundle.
configure_file("${JX_VST3_CLIENT_DIR}/JxVst3Client.cpp.in" "${JX_VST3_CLIENT_DIR}/JxVst3Client.cpp" COPYONLY)
set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_jx_vst3_client_source}")
