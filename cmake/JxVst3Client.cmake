# The framework's VST3 client unit, as every VST3 deliverable compiles it: a copy made at configure
# time in the build tree, with its state-trailer step hardened. The installed framework stays
# untouched.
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

file(READ "${_jx_vst3_client_source}" _jx_vst3_text)
string(REPLACE "${_jx_vst3_unchecked}" "@JX_VST3_MARK@" _jx_vst3_marked "${_jx_vst3_text}")
string(REGEX MATCHALL "@JX_VST3_MARK@" _jx_vst3_marks "${_jx_vst3_marked}")
list(LENGTH _jx_vst3_marks _jx_vst3_count)

if(NOT _jx_vst3_count EQUAL 1)
  message(FATAL_ERROR
      "The VST3 client in ${_jx_vst3_client_source} no longer holds the private-data step that "
      "cmake/JxVst3Client.cmake bounds (found ${_jx_vst3_count} times, expected once). Check the "
      "new framework's handling of the state trailer and update the expected text and the check.")
endif()

string(REPLACE "@JX_VST3_MARK@" "${_jx_vst3_checked}" _jx_vst3_text "${_jx_vst3_marked}")
file(WRITE "${JX_VST3_CLIENT_DIR}/JxVst3Client.cpp.in" "${_jx_vst3_text}")
# Rewritten only when it differs, so a reconfigure does not rebuild every bundle.
configure_file("${JX_VST3_CLIENT_DIR}/JxVst3Client.cpp.in" "${JX_VST3_CLIENT_DIR}/JxVst3Client.cpp" COPYONLY)
set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_jx_vst3_client_source}")
