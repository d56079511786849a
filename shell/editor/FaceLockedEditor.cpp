/*
 * Holds an editor's window to the aspect ratio of its page's face and feeds the page from a timer.
 * Before the base class is built, the description gets its opening size and a hook that notices
 * when the page listens. Later the page reports its face, takeFaceSize reshapes the window, and
 * resized() stores the resulting width. The timer and the hook share lastCurvesCount: the timer
 * records what it sent, and the hook zeroes it to have the curves sent again.
 */
#include "FaceLockedEditor.h"

namespace jx
{
namespace
{
// Text is not converted, so a page that sends "640" as a string is ignored.
std::optional<double> pageNumber (const juce::var& value)
{
    if (value.isInt() || value.isInt64() || value.isDouble())
        return (double) value;

    return std::nullopt;
}

// The native, also noting that the page is up and listening the first time any native is called.
juce::WebBrowserComponent::NativeFunction noticingThePage (juce::WebBrowserComponent::NativeFunction function,
                                                           std::function<void()> pageHeard)
{
    return [function = std::move (function), pageHeard = std::move (pageHeard)] (
               const juce::Array<juce::var>& args, juce::WebBrowserComponent::NativeFunctionCompletion complete)
    {
        pageHeard();
        function (args, std::move (complete));
    };
}
} // namespace

juce::var pageArray (std::span<const float> values)
{
    juce::Array<juce::var> array;
    array.ensureStorageAllocated ((int) values.size());

    for (const auto v : values)
        array.add ((double) v);

    return array;
}

// The height follows from the width. With widths 400..1600, heights 300..1200 and a start aspect
// of 2, a stored width of 500 would need a height of 250, so the window opens at 600 x 300.
EditorGeometry FaceLockedEditor::openingGeometry (const FaceFit& fit, juce::AudioProcessorValueTreeState& tree)
{
    const auto size = fit.sizeAt (fit.widthFrom (tree.state.getProperty (editorWidthId)), fit.startAspect);
    return { fit.minWidth, fit.minHeight, fit.maxWidth, fit.maxHeight, size.getWidth(), size.getHeight() };
}

// The editor is not constructed yet when this runs, so self may only be captured here, not used.
EditorDescription FaceLockedEditor::withFace (EditorDescription d, const FaceLockedPage& page, FaceLockedEditor& self)
{
    // The lambdas below run only once the page does, long after construction.
    if (page.listening == PageListening::firstNativeCall)
    {
        d.natives = [natives = std::move (d.natives), &self] (PluginEditor& editor)
        {
            auto list = natives ? natives (editor) : makeSharedNatives (editor.getContext());

            // Any native may be the first one called, so all of them are wrapped.
            for (auto& native : list)
                native.second = noticingThePage (std::move (native.second), [&self]
                {
                    // Only the first call passes the exchange; without it, each native call would
                    // have the curves sent again.
                    if (! std::exchange (self.pageHeard, true))
                        self.resendCurves();
                });

            return list;
        };
    }
    else
    {
        d.moreOptions = [more = std::move (d.moreOptions), &self] (juce::WebBrowserComponent::Options options, PluginEditor& editor)
        {
            if (more)
                options = more (std::move (options), editor);

            // There is no such latch here: a page that loads again and repeats "uiReady" gets the
            // curves again.
            return options.withEventListener ("uiReady", [&self] (const juce::var&) { self.resendCurves(); });
        };
    }

    return d;
}

FaceLockedEditor::FaceLockedEditor (juce::AudioProcessor& owner, juce::AudioProcessorValueTreeState& tree,
                                    EditorDescription editorDescription, FaceLockedPage page)
    : PluginEditor (owner, tree, [&]
      {
          // Reads page.fit because the member fit is initialised only after the base class.
          editorDescription.geometry = openingGeometry (page.fit, tree);
          return withFace (std::move (editorDescription), page, *this);
      }()),
      fit (page.fit),
      faceAspect (fit.allowedAspect (fit.startAspect))
{
    getConstrainer()->setFixedAspectRatio (faceAspect);
    // Until this is set, resized() leaves the stored width alone.
    sized = true;
}

FaceLockedEditor::~FaceLockedEditor()
{
    stopTimer();
}

NamedNative FaceLockedEditor::faceSizeNative (PluginEditor& editor)
{
    // The cast is unchecked, so the editor passed in must be a FaceLockedEditor.
    auto* self = static_cast<FaceLockedEditor*> (&editor);

    return { "faceSize", [self] (const juce::Array<juce::var>& args, juce::WebBrowserComponent::NativeFunctionCompletion complete)
             {
                 self->takeFaceSize (args);
                 complete ({});
             } };
}

void FaceLockedEditor::takeFaceSize (const juce::Array<juce::var>& args)
{
    if (args.size() < 2)
        return;

    const auto width = pageNumber (args[0]);
    const auto height = pageNumber (args[1]);

    // Also refuses NaN and infinities: neither compares as a usable face.
    if (! width || ! height || ! (*width >= 50.0 && *height >= 50.0) || ! std::isfinite (*width) || ! std::isfinite (*height))
        return;

    const auto aspect = fit.allowedAspect (*width / *height);

    // Compared after the clamp, so a face outside the limits does not resize the window again on
    // each report. From 3000 x 2000 to 3001 x 2000 the aspect moves by 0.0005 and is ignored.
    if (std::abs (aspect - faceAspect) < 0.001)
        return;

    faceAspect = aspect;
    // The constrainer learns the new aspect before the size changes. setSize then reaches
    // resized(), so a width that sizeAt had to adjust is also the one stored.
    getConstrainer()->setFixedAspectRatio (faceAspect);
    const auto size = fit.sizeAt (getWidth(), faceAspect);
    setSize (size.getWidth(), size.getHeight());
}

void FaceLockedEditor::resized()
{
    PluginEditor::resized();

    if (sized)
        getContext().tree.state.setProperty (editorWidthId, getWidth(), nullptr);
}

void FaceLockedEditor::timerCallback()
{
    emit ("meters", makeMeters());

    // The count is read before the arrays, so the payload is at least as new as the count.
    const auto count = curvesCount();

    // Tests for a difference, not an increase, so zeroing lastCurvesCount is enough to resend: a
    // count of 5 already sent differs from 0 on the next tick.
    if (count > 0 && count != lastCurvesCount)
    {
        lastCurvesCount = count;
        emit ("curves", makeCurves());
    }
}
} // namespace jx
