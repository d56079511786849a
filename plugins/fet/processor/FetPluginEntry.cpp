/*
 * Hands the JUCE plug-in wrapper a new FET processor to own.
 */
#include "FetCompProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new jx::FetCompProcessor();
}
