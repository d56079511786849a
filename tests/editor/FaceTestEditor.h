#pragma once

#include "shell/editor/FaceLockedEditor.h"
#include "tests/testunit/processor/TestUnitProcessor.h"

namespace jx::pages
{
WebResourceTable testunit();
}

namespace jx::test
{
/** Stands in for a processor's curve probe: what the editor arms, and a count the test moves. */
struct FakeCurveProbe
{
    std::atomic<bool> enabled { false };
    std::atomic<int> count { 0 };
};

/**
    A face-locked editor on the test unit and its page, with the channel strip's window rules
    (560 x 420 to 1600 x 1150, 756 wide, 1.35 until the face is known). It arms the fake probe
    while it exists and counts the curves it sends.
*/
class FaceTestEditor : public FaceLockedEditor
{
public:
    static constexpr FaceFit stripLikeFit { 560, 420, 1600, 1150, 756, 1.35 };

    FaceTestEditor (testunit::TestUnitProcessor& owner, FakeCurveProbe& curveProbe,
                    PageListening listening = PageListening::firstNativeCall)
        : FaceLockedEditor (owner, owner.getParameterTree(),
                            { .folderWord = "JXFaceTest",
                              .page = pages::testunit,
                              .geometry = {},   // the face decides it
                              .natives = [] (PluginEditor& editor)
                              {
                                  auto natives = makeSharedNatives (editor.getContext());
                                  natives.push_back (faceSizeNative (editor));
                                  return natives;
                              } },
                            { stripLikeFit, listening }),
          probe (curveProbe)
    {
        probe.enabled = true;
    }

    ~FaceTestEditor() override
    {
        stopTimer();
        probe.enabled = false;
    }

    int curvesSent = 0;

private:
    juce::var makeMeters() override
    {
        juce::DynamicObject::Ptr meters (new juce::DynamicObject());
        meters->setProperty ("rail", 1.0);
        return meters.get();
    }

    int curvesCount() const override { return probe.count.load(); }

    juce::var makeCurves() override
    {
        ++curvesSent;
        juce::DynamicObject::Ptr curves (new juce::DynamicObject());
        curves->setProperty ("count", probe.count.load());
        return curves.get();
    }

    FakeCurveProbe& probe;
};
} // namespace jx::test
