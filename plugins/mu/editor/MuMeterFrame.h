#pragma once

#include <juce_core/juce_core.h>

namespace jx::mu
{
class VariMuProcessor;

/** The `meters` object of one editor tick: gr, in, out, ag, cv, bite, in this order. */
juce::var makeMuMeterFrame (const VariMuProcessor& processor);
} // namespace jx::mu
