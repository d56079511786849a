#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_extra/juce_gui_extra.h>

namespace jx
{
/** An editor's window: what the host may resize it to, and the size it opens at. The page
    scales itself to whatever size it gets, so no aspect ratio is kept. */
struct EditorGeometry
{
    int minWidth, minHeight, maxWidth, maxHeight;
    int width, height;
};

/** Puts the page on screen: the browser fills the editor and loads the served root, and the
    editor becomes resizable (with a corner resizer) within the geometry's limits. */
void showPage (juce::AudioProcessorEditor& editor, juce::WebBrowserComponent& browser,
               const EditorGeometry& geometry);
} // namespace jx
