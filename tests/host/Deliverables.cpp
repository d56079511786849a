#include "Deliverables.h"

#include "tests/support/ConformanceSpec.h"
#include "tests/support/PluginBundles.h"

namespace jx::host::test
{
namespace
{
using jx::test::ConformanceSpec;
using jx::test::GoldenParameter;

ParameterKind hostKind (const GoldenParameter& parameter)
{
    switch (parameter.kind)
    {
        case GoldenParameter::Kind::boolean:  return ParameterKind::boolean;
        case GoldenParameter::Kind::integer:  return ParameterKind::integer;
        case GoldenParameter::Kind::choice:   return ParameterKind::choice;
        case GoldenParameter::Kind::floating: break;
    }

    return juce::exactlyEqual (parameter.interval, 1.0) ? ParameterKind::integer : ParameterKind::continuous;
}

std::vector<ParameterSpec> parameterSpecs (const ConformanceSpec& spec)
{
    std::vector<ParameterSpec> parameters;

    for (const auto& p : spec.parameters)
        parameters.push_back ({ p.id, p.name, hostKind (p), p.start, p.end, p.defaultValue, p.choices });

    return parameters;
}

/** Whole-number parameters read their ends and their middle step exactly where they lie, with
    no rounding to a neighbour. Knob centres only show through formats whose normalised values
    are the plug-in's own (CLAP hosts see plain values and map them to their controls themselves). */
std::vector<ValueProbe> valueProbes (const ConformanceSpec& spec, const juce::String& format)
{
    std::vector<ValueProbe> probes;

    for (const auto& p : spec.parameters)
    {
        if (hostKind (p) == ParameterKind::integer)
        {
            const auto steps = juce::roundToInt (p.end - p.start);
            probes.push_back ({ p.id, 0.0f, p.start });
            probes.push_back ({ p.id, 1.0f, p.end });

            if (steps > 1)
                probes.push_back ({ p.id, (float) (steps / 2) / (float) steps, p.start + steps / 2 });
        }

        if (p.centre.has_value() && format == "VST3")
            probes.push_back ({ p.id, 0.5f, *p.centre });
    }

    return probes;
}

/** The plug-in's own steps first: the first step sets the level the later ones are measured
    against. Then, for a plug-in with an output trim, the trim moves the level, and on a unit
    power off bypasses. */
std::vector<AutomationStep> automationSteps (const ConformanceSpec& spec)
{
    std::vector<AutomationStep> steps;

    for (const auto& step : spec.automation)
        steps.push_back ({ step.id, step.value, step.expectedDb, step.relativeToInput });

    if (const auto& trim = spec.trimParameter; trim.isNotEmpty())
    {
        steps.push_back ({ trim, "0",   0.0, false });
        steps.push_back ({ trim, "-6", -6.0, false });
        steps.push_back ({ trim, "6",   6.0, false });

        if (spec.isUnit)
        {
            steps.push_back ({ "power", "off", 0.0, true });
            steps.push_back ({ "power", "on",  6.0, false });
        }
    }

    return steps;
}

/** "fet" in VST3 is "fet_vst3": letters, digits and underscores, as test names must be. */
std::string rowLabel (const std::string& pluginName, const juce::String& format)
{
    auto label = pluginName + "_" + format.toLowerCase().toStdString();

    for (auto& c : label)
        if (! std::isalnum ((unsigned char) c))
            c = '_';

    return label;
}

Deliverable makeRow (const jx::test::PluginBundle& bundle, const ConformanceSpec& spec,
                     const juce::String& format, const juce::String& path)
{
    return { rowLabel (bundle.name, format), format, path, bundle.displayName,
             spec.latencySamples, spec.impulsePeakTolerance, spec.blockSizeTolerance,
             parameterSpecs (spec),
             valueProbes (spec, format),
             automationSteps (spec),
             spec.trimParameter,
             { spec.hasWebEditor, spec.minWidth, spec.maxWidth, spec.minHeight, spec.maxHeight },
             spec.passesAudioThrough,
             spec.tailSeconds, spec.fadeInSeconds,
             bundle.conformanceFile.getParentDirectory() };
}
} // namespace

const std::vector<Deliverable>& deliverables()
{
    static const auto rows = []
    {
        std::vector<Deliverable> made;

        for (const auto& bundle : jx::test::registeredBundles())
        {
            const auto spec = jx::test::loadConformanceSpec (bundle.conformanceFile);

            if (bundle.vst3Path.isNotEmpty())
                made.push_back (makeRow (bundle, spec, "VST3", bundle.vst3Path));

            if (bundle.clapPath.isNotEmpty())
                made.push_back (makeRow (bundle, spec, "CLAP", bundle.clapPath));
        }

        return made;
    }();

    return rows;
}
} // namespace jx::host::test
