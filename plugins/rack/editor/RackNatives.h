#pragma once

#include "shell/editor/SharedNatives.h"
#include "plugins/rack/processor/RackProcessor.h"

namespace jx::rack
{
/** The rack page's natives, in registration order: "bringToFront" (raises the window holding
    `editor`), "moveSlot" (position, delta) and "getUiState" ({build}). Each completes exactly
    once, with a void var or its result. */
std::vector<NamedNative> makeRackNatives (juce::Component& editor, RackProcessor& processor);
} // namespace jx::rack
