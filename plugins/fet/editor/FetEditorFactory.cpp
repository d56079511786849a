/*
 * Creates the FET editor on the heap and leaves its ownership to the caller.
 */
#include "fet/processor/FetEditorFactory.h"
#include "FetCompEditor.h"

namespace jx
{
juce::AudioProcessorEditor* createFetEditor (FetCompProcessor& processor)
{
    return new FetCompEditor (processor);
}
} // namespace jx
