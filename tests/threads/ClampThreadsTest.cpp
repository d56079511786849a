#include "HostSession.h"

#include "plugins/clamp/editor/ClampEditor.h"
#include "plugins/clamp/processor/ClampCurveProbe.h"
#include "plugins/clamp/processor/ClampProcessor.h"
#include "tests/support/FrameworkEnvironment.h"
#include "tests/support/ProbeLifetimes.h"
#include "tests/support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace jx::test
{
namespace
{
[[maybe_unused]] const auto* const environment = ::testing::AddGlobalTestEnvironment (new FrameworkEnvironment ("ct"));

template <typename Values>
bool allFinite (const Values& values)
{
    return std::all_of (std::begin (values), std::end (values), [] (float v) { return std::isfinite (v); });
}

HostSession::Plugin clampPlugin()
{
    auto owned = std::make_unique<clamp::ClampProcessor>();
    auto& processor = *owned;
    return { std::move (owned), processor.getProbe(),
             [&processor]
             {
                 const auto frame = clamp::ClampEditor::makeMeterFrame (processor);
                 const auto curves = processor.getProbe().curves();
                 return frame.isObject() && std::all_of (curves.begin(), curves.end(), [] (const auto& curve)
                                                         { return allFinite (curve.inDb) && allFinite (curve.outDb); });
             },
             { "c1drive", "c2model", "c3vcathresh", "c2makeup", "cal", "unit", "order" } };
}
} // namespace

// The audio thread, the probe's thread and an open editor's reads, with the state saved and
// restored among them, and the processor destroyed while its probe may be mid-sweep.
TEST (ClampThreads, AudioProbeEditorAndStateCallsRunTogether)
{
    HostSession (clampPlugin(), 43).run (2.0);
}

// A probe destroyed at any point of its work - idle, mid-pass, mid-sweep - stops within
// moments rather than after the sweep.
TEST (ClampCurveProbe, StopsPromptlyAtAnyPointOfItsWork)
{
    clamp::ClampProcessor processor;
    ProcessorHarness host (processor);
    const std::atomic<double> hostRate { 48000.0 };

    expectPromptStopsOverLifetimes (28, [&] (int lifetime)
    {
        host.set ("c1drive", (float) (lifetime % 12));
        host.set ("c3vcathresh", (float) -(lifetime % 40));
        return std::make_unique<clamp::ClampCurveProbe> (processor, hostRate,
                                                         [&processor] (int slot, strip::CompSlotControls& controls)
                                                         { processor.readControls (slot, controls, 1.0f); });
    });
}
} // namespace jx::test
