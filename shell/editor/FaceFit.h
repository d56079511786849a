#pragma once

#include <juce_core/juce_core.h>

namespace jx
{
/**
    The window of an editor whose page draws a fixed face and fills the window exactly: the
    window keeps the face's aspect ratio, its width is the user's choice, and the host's limits
    always win over both.
*/
struct FaceFit
{
    int minWidth, minHeight, maxWidth, maxHeight;
    int defaultWidth;      // when the plug-in state holds no width yet
    double startAspect;    // width / height until the page reports its face

    /** The nearest aspect ratio that some size within the limits can hold; the start aspect for
        anything that is not a positive finite number. */
    double allowedAspect (double aspect) const;

    /** The size closest to `width` at `aspect` (an allowed one) that stays within the limits. */
    juce::Rectangle<int> sizeAt (int width, double aspect) const;

    /** The width a stored state value asks for: the default when it is missing or not a finite
        number, else that number clamped to the width limits. */
    int widthFrom (const juce::var& stored) const;
};
} // namespace jx
