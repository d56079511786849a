#include "HostSession.h"

#include "plugins/strip/editor/StripEditor.h"
#include "plugins/strip/processor/StripProcessor.h"
#include "tests/support/FrameworkEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace jx::test
{
namespace
{
[[maybe_unused]] const auto* const environment = ::testing::AddGlobalTestEnvironment (new FrameworkEnvironment ("st"));

template <typename Values>
bool allFinite (const Values& values)
{
    return std::all_of (std::begin (values), std::end (values), [] (float v) { return std::isfinite (v); });
}

HostSession::Plugin stripPlugin()
{
    auto owned = std::make_unique<strip::StripProcessor>();
    auto& processor = *owned;
    return { std::move (owned), processor.curveProbe(),
             [&processor]
             {
                 const auto frame = strip::StripEditor::makeMeterFrame (processor);
                 const auto curves = processor.curveProbe().curves();
                 return frame.isObject() && allFinite (curves.eq.frequencies) && allFinite (curves.eq.db)
                        && allFinite (curves.comp.inDb) && allFinite (curves.comp.outDb);
             },
             { "fetthresh", "vzb1gain", "tilt", "eqmodel", "compmodel", "eqin", "compin", "cal" } };
}
} // namespace

// The audio thread, the probe's thread and an open editor's reads, with the state saved and
// restored among them, and the processor destroyed while its probe may be mid-sweep.
TEST (StripThreads, AudioProbeEditorAndStateCallsRunTogether)
{
    HostSession (stripPlugin(), 41).run (2.0);
}
} // namespace jx::test
