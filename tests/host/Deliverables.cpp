#include "Deliverables.h"

namespace jx::host::test
{
namespace
{
std::vector<ParameterSpec> unitParameters()
{
    return {
        { "power",   "Power",         ParameterKind::boolean,    0.0, 1.0, 1.0 },
        { "unit",    "Unit",          ParameterKind::integer,    1.0, 8.0, 1.0 },
        { "pair",    "Pair Drift",    ParameterKind::continuous, 0.0, 1.0, 0.0 },
        { "draw",    "Supply Draw",   ParameterKind::continuous, 0.5, 2.0, 1.0 },
        { "chassis", "Chassis Frame", ParameterKind::integer,    1.0, 4.0, 1.0 },
    };
}

std::vector<ParameterSpec> withUnitParameters (std::vector<ParameterSpec> own)
{
    auto all = unitParameters();
    all.insert (all.end(), own.begin(), own.end());
    return all;
}

std::vector<ValueProbe> unitProbes (const juce::String& format)
{
    std::vector<ValueProbe> probes { { "unit", 1.0f, 8.0 }, { "chassis", 0.0f, 1.0 }, { "unit", 3.0f / 7.0f, 4.0 } };

    // CLAP hosts see plain values and map them to their controls themselves, so the knob's
    // skew is only visible through formats whose normalised values are the plug-in's own.
    if (format == "VST3")
        probes.push_back ({ "draw", 0.5f, 1.0 });

    return probes;
}

/** For units with an "output" trim: the trim moves the level, power off bypasses. */
std::vector<AutomationStep> outputTrimAutomation()
{
    return {
        { "output", "0",   0.0, false },
        { "output", "-6", -6.0, false },
        { "output", "6",   6.0, false },
        { "power",  "off", 0.0, true },
        { "power",  "on",  6.0, false },
    };
}

Deliverable testUnit (const char* label, const char* format, const char* path)
{
    return { label, format, path, "JX Test Unit",
             16, 0, 1.0e-5,
             withUnitParameters ({ { "output", "Output", ParameterKind::continuous, -24.0, 24.0, 0.0 } }),
             unitProbes (format),
             outputTrimAutomation(),
             "output" };
}
} // namespace

const std::vector<Deliverable>& deliverables()
{
    static const std::vector<Deliverable> rows {
        testUnit ("TestUnitVst3", "VST3", JX_TEST_UNIT_VST3),
        testUnit ("TestUnitClap", "CLAP", JX_TEST_UNIT_CLAP),
    };
    return rows;
}
} // namespace jx::host::test
