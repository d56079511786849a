#pragma once

#include "FaceFit.h"
#include "PluginEditor.h"

#include <span>

namespace jx
{
/** How a page shows it is listening, so curves sent before that are sent again. */
enum class PageListening
{
    firstNativeCall,   // the page calls natives at load but sends no "uiReady"
    uiReadyEvent       // the page emits "uiReady" once its listeners are in place
};

/** What sets a face-locked editor apart from a plain one. */
struct FaceLockedPage
{
    FaceFit fit;
    PageListening listening = PageListening::firstNativeCall;
};

/**
    An editor whose page draws a fixed face that fills the window exactly. The window keeps the
    face's aspect ratio (the start aspect until the page reports its face through "faceSize"),
    opens at the width stored in the plug-in state ("editorWidth") and stores every new width
    there. Thirty times a second it sends "meters" and, when its curve probe has published a new
    measurement, "curves".

    Curves sent before the page listens are lost, so they are sent again once the page shows it
    listens (PageListening). The editor's limits always win: a stored width or a face aspect that
    would not fit them gives the nearest size that does.
*/
class FaceLockedEditor : public PluginEditor
{
public:
    ~FaceLockedEditor() override;

    void resized() override;

    /** The aspect ratio the window keeps. */
    double getFaceAspect() const noexcept { return faceAspect; }

    /** The "faceSize" native's work: a face of at least 50 x 50 whose aspect differs from the
        current one by 0.001 or more becomes the window's aspect, at the current width. */
    void takeFaceSize (const juce::Array<juce::var>& args);

    /** Makes the next tick send the curves again (when there are any). */
    void resendCurves() noexcept { lastCurvesCount = 0; }

    /** The state property that keeps the window's width. */
    static inline const juce::Identifier editorWidthId { "editorWidth" };

protected:
    /** `editorDescription.natives` must list "faceSize" (faceSizeNative) where the page expects it. */
    FaceLockedEditor (juce::AudioProcessor& owner, juce::AudioProcessorValueTreeState& tree,
                      EditorDescription editorDescription, FaceLockedPage page);

    /** The "faceSize" native of the editor under construction (for `editorDescription.natives`). */
    static NamedNative faceSizeNative (PluginEditor& editor);

    /** The "meters" payload of this tick. */
    virtual juce::var makeMeters() = 0;

    /** How many measurements the curve probe has published; 0 while none. */
    virtual int curvesCount() const { return 0; }

    /** The "curves" payload: the probe's last measurement. */
    virtual juce::var makeCurves() { return {}; }

    void timerCallback() override;

private:
    static EditorDescription withFace (EditorDescription description, const FaceLockedPage& page, FaceLockedEditor& self);
    static EditorGeometry openingGeometry (const FaceFit& fit, juce::AudioProcessorValueTreeState& tree);

    const FaceFit fit;
    double faceAspect;
    int lastCurvesCount = 0;
    bool pageHeard = false;
    bool sized = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FaceLockedEditor)
};

/** The numbers as a page array. */
juce::var pageArray (std::span<const float> values);
} // namespace jx
