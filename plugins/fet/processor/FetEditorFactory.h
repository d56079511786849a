#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace jx
{
class FetCompProcessor;

/** The editor the FET processor opens. */
juce::AudioProcessorEditor* createFetEditor (FetCompProcessor& processor);
} // namespace jx
