// The framework's VST3 client, compiled once per deliverable with that deliverable's identity.
#include <juce_audio_plugin_client/juce_audio_plugin_client_VST3.cpp>
