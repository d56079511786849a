#include "Deliverables.h"

namespace jx::host::test
{
ParameterSpec choiceParameter (const char* id, const char* name, const juce::StringArray& labels, int defaultIndex)
{
    return { id, name, ParameterKind::choice, 0.0, (double) (labels.size() - 1), (double) defaultIndex, labels };
}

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

std::vector<ParameterSpec> withOwnParametersFirst (std::vector<ParameterSpec> own)
{
    auto unit = unitParameters();
    own.insert (own.end(), unit.begin(), unit.end());
    return own;
}

/** Knob centres only show through formats whose normalised values are the plug-in's own
    (CLAP hosts see plain values and map them to their controls themselves). */
std::vector<ValueProbe> withKnobCentres (std::vector<ValueProbe> probes, const juce::String& format,
                                         const std::vector<ValueProbe>& centres)
{
    if (format == "VST3")
        probes.insert (probes.end(), centres.begin(), centres.end());

    return probes;
}

std::vector<ValueProbe> unitProbes (const juce::String& format)
{
    return withKnobCentres ({ { "unit", 1.0f, 8.0 }, { "chassis", 0.0f, 1.0 }, { "unit", 3.0f / 7.0f, 4.0 } }, format,
                            { { "draw", 0.5f, 1.0 } });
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
    using K = ParameterKind;

    return { label, format, path, "JX Test Unit",
             16, 0, 1.0e-5,
             withOwnParametersFirst ({
                 { "input",  "Input",         K::continuous, -24.0,  24.0,   0.0 },
                 { "output", "Output",        K::continuous, -24.0,  24.0,   0.0 },
                 { "mix",    "Mix",           K::continuous,   0.0, 100.0, 100.0 },
                 { "delta",  "Delta Monitor", K::boolean,      0.0,   1.0,   0.0 },
                 choiceParameter ("autogain", "Autogain", { "Off", "Drive Comp", "Match Bypass" }, 0),
             }),
             unitProbes (format),
             outputTrimAutomation(),
             "output",
             { true, 712, 712, 606, 606 } };
}

std::vector<ParameterSpec> fetParameters()
{
    using K = ParameterKind;

    // "schpf" and "link" step by whole numbers, which CLAP hosts are told as stepped values.
    return withOwnParametersFirst ({
        { "input",      "Input",          K::continuous, -24.0,  24.0,    0.0 },
        { "output",     "Output",         K::continuous, -24.0,  24.0,    0.0 },
        choiceParameter ("model", "Model", { "FET 76", "Crush 760", "Germanium", "Precision" }, 0),
        choiceParameter ("rev", "Revision", { "Black (LN)", "Blue" }, 0),
        choiceParameter ("stage", "Output Stage", { "Class A", "Push-Pull", "Triode" }, 0),
        { "r4",         "Ratio 4",        K::boolean,      0.0,   1.0,    1.0 },
        { "r8",         "Ratio 8",        K::boolean,      0.0,   1.0,    0.0 },
        { "r12",        "Ratio 12",       K::boolean,      0.0,   1.0,    0.0 },
        { "r20",        "Ratio 20",       K::boolean,      0.0,   1.0,    0.0 },
        { "ratio",      "Ratio",          K::continuous,   1.0,  20.0,    4.0 },
        { "thresh",     "Threshold",      K::continuous, -60.0,   0.0,  -24.0 },
        { "attack",     "Attack",         K::continuous,  0.02,  30.0,    0.2 },
        { "atkoff",     "Attack Off",     K::boolean,      0.0,   1.0,    0.0 },
        { "release",    "Release",        K::continuous,  25.0, 3200.0, 300.0 },
        { "autorel",    "Auto Release",   K::boolean,      0.0,   1.0,    0.0 },
        { "bias",       "Bias",           K::continuous,  -1.0,   1.0,    0.0 },
        { "knee",       "Comp Curve",     K::integer,      1.0,   6.0,    3.0 },
        { "dirty",      "Dirty Comp",     K::boolean,      0.0,   1.0,    0.0 },
        { "limiter",    "Peak Limiter",   K::boolean,      0.0,   1.0,    0.0 },
        { "gateon",     "Gate On",        K::boolean,      0.0,   1.0,    0.0 },
        choiceParameter ("gatemode", "Gate Mode", { "Expander 1:2", "Gate 1:20" }, 0),
        { "gatethresh", "Gate Threshold", K::continuous, -80.0, -20.0,  -50.0 },
        { "gaterel",    "Gate Release",   K::continuous,  25.0, 5000.0,  25.0 },
        { "schpf",      "SC High-Pass",   K::integer,      0.0, 300.0,    0.0 },
        { "scemph",     "SC Emphasis",    K::boolean,      0.0,   1.0,    0.0 },
        { "sclisten",   "SC Listen",      K::boolean,      0.0,   1.0,    0.0 },
        { "link",       "Stereo Link",    K::integer,      0.0, 100.0,  100.0 },
        { "delta",      "Delta Monitor",  K::boolean,      0.0,   1.0,    0.0 },
        { "mix",        "Mix",            K::continuous,   0.0, 100.0,  100.0 },
        { "drive",      "Drive",          K::continuous,   0.5,   2.0,    1.0 },
        { "coloron",    "Color",          K::boolean,      0.0,   1.0,    1.0 },
        { "cal",        "Drive Cal",      K::continuous,   1.0,   3.0,    1.0 },
        choiceParameter ("autogain", "Autogain", { "Off", "Drive Comp", "Match Bypass" }, 0),
    });
}

/** With the threshold at the top the compressor leaves a quiet sine alone, so the trim and the
    power switch are all that move the level. */
std::vector<AutomationStep> fetAutomation()
{
    auto steps = outputTrimAutomation();
    steps.insert (steps.begin(), { "thresh", "0", 0.0, false });
    return steps;
}

Deliverable fet (const char* label, const char* format, const char* path)
{
    // Twice the rate below 88.2 kHz through half-band filters: their delay, and a peak that
    // may land a sample either side of it.
    return { label, format, path, "JX FET",
             49, 1, 1.0e-4,
             fetParameters(),
             withKnobCentres (unitProbes (format), format,
                              { { "ratio", 0.5f, 5.0 }, { "attack", 0.5f, 1.0 }, { "release", 0.5f, 300.0 },
                                { "gaterel", 0.5f, 500.0 }, { "drive", 0.5f, 1.0 }, { "cal", 0.5f, 1.732 } }),
             fetAutomation(),
             "output",
             { true, 712, 712, 606, 606 } };
}

std::vector<ParameterSpec> rackParameters()
{
    using K = ParameterKind;

    return {
        { "crosstalk", "Crosstalk",     K::continuous, 0.0, 1.0, 0.5 },
        choiceParameter ("character", "Character", { "Console", "Broadcast" }, 0),
        { "chassis",   "Chassis Frame", K::integer,    1.0, 4.0, 1.0 },
        { "sag",       "PSU Sag",       K::continuous, 0.5, 8.0, 1.0 },
        { "ripple",    "PSU Ripple",    K::continuous, 0.0, 8.0, 1.0 },
        choiceParameter ("mains", "Mains", { "60 Hz", "50 Hz" }, 0),
        { "busbar",    "Bus Bar",       K::continuous, 0.0, 8.0, 1.0 },
    };
}

/** The rack only runs the chassis frame; no unit parameters, no trim, no latency. */
Deliverable rack (const char* label, const char* format, const char* path)
{
    return { label, format, path, "JX Rack",
             0, 0, 0.0,
             rackParameters(),
             withKnobCentres ({ { "chassis", 0.0f, 1.0 }, { "chassis", 1.0f, 4.0 } }, format,
                              { { "sag", 0.5f, 2.0 }, { "ripple", 0.5f, 1.0 }, { "busbar", 0.5f, 1.0 } }),
             {},
             "",
             { true, 392, 392, 900, 900 },
             true };
}
} // namespace

const std::vector<Deliverable>& deliverables()
{
    static const std::vector<Deliverable> rows {
        testUnit ("TestUnitVst3", "VST3", JX_TEST_UNIT_VST3),
        testUnit ("TestUnitClap", "CLAP", JX_TEST_UNIT_CLAP),
        fet ("FetVst3", "VST3", JX_FET_VST3),
        fet ("FetClap", "CLAP", JX_FET_CLAP),
        rack ("RackVst3", "VST3", JX_RACK_VST3),
        rack ("RackClap", "CLAP", JX_RACK_CLAP),
    };
    return rows;
}
} // namespace jx::host::test
