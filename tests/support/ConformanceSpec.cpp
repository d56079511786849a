/*
 * Turns a plug-in's conformance JSON into a ConformanceSpec and reports what is wrong with it as
 * failures of the running test. loadConformanceSpec walks the root object; an entry of
 * "parameters" becomes a row through parameterFrom or, when it refers to a unit parameter, as a
 * copy from the golden table. Rows keep the order of the file. The failures are non-fatal, so
 * loading goes on and the caller gets what could be read; only a root that is not an object ends
 * it early.
 */
#include "ConformanceSpec.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace jx::test
{
namespace
{
// `known` carries the verdict separately because the fallback, floating, is itself a legal kind.
GoldenParameter::Kind kindFrom (const juce::String& text, bool& known)
{
    using Kind = GoldenParameter::Kind;
    known = true;

    if (text == "float")  return Kind::floating;
    if (text == "bool")   return Kind::boolean;
    if (text == "int")    return Kind::integer;
    if (text == "choice") return Kind::choice;

    known = false;
    return Kind::floating;
}

// An entry of unknown kind fails the test but still yields a row, read as a float.
GoldenParameter parameterFrom (const juce::var& entry, const juce::String& where)
{
    using Kind = GoldenParameter::Kind;
    GoldenParameter p;
    p.id = entry["id"].toString();
    p.name = entry["name"].toString();

    bool known = false;
    p.kind = kindFrom (entry["kind"].toString(), known);
    EXPECT_TRUE (known) << where << ": parameter '" << p.id << "' has no kind float, bool, int or choice";

    // Read ahead of the switch, which takes a choice's end from the label count: three labels give
    // the range 0 to 2.
    if (const auto* labels = entry["choices"].getArray())
        for (const auto& label : *labels)
            p.choices.add (label.toString());

    switch (p.kind)
    {
        case Kind::boolean: p.start = 0.0; p.end = 1.0; p.interval = 1.0; break;
        case Kind::choice:  p.start = 0.0; p.end = p.choices.size() - 1; p.interval = 1.0; break;
        case Kind::integer: p.start = entry["start"]; p.end = entry["end"]; p.interval = 1.0; break;
        case Kind::floating:
            p.start = entry["start"];
            p.end = entry["end"];
            p.interval = entry.hasProperty ("interval") ? (double) entry["interval"] : 0.0;
            // Without the key the centre stays empty, which tells an unskewed range from one with
            // a value at mid-travel.
            if (entry.hasProperty ("centre"))
                p.centre = (double) entry["centre"];
            break;
    }

    // A JSON true or false becomes 1 or 0; a number is taken as it stands, so a choice gives the
    // index of its label.
    const auto def = entry["default"];
    p.defaultValue = def.isBool() ? (bool) def ? 1.0 : 0.0 : (double) def;
    return p;
}
} // namespace

const std::vector<GoldenParameter>& goldenUnitParameters()
{
    using Kind = GoldenParameter::Kind;
    // Built on the first call and kept for the whole program, so references and iterators into it
    // stay valid. Only "draw" has a centre: its range of 0.5 to 2 has 1 at mid-travel.
    static const std::vector<GoldenParameter> unit {
        { "power",   "Power",         Kind::boolean,  0.0, 1.0, 1.0, {},  1.0, {} },
        { "unit",    "Unit",          Kind::integer,  1.0, 8.0, 1.0, {},  1.0, {} },
        { "pair",    "Pair Drift",    Kind::floating, 0.0, 1.0, 0.0, {},  0.0, {} },
        { "draw",    "Supply Draw",   Kind::floating, 0.5, 2.0, 0.0, 1.0, 1.0, {} },
        { "chassis", "Chassis Frame", Kind::integer,  1.0, 4.0, 1.0, {},  1.0, {} },
    };
    return unit;
}

/** A unit parameter where the golden table lists it, as the kit defines it. */
static void addUnitParameter (ConformanceSpec& spec, const juce::String& id, const juce::String& where)
{
    const auto& unit = goldenUnitParameters();
    const auto it = std::find_if (unit.begin(), unit.end(), [&] (const auto& p) { return p.id == id; });

    // Either failure leaves the row out. The unit check comes first, so a plug-in that is not a
    // unit gets that message whether or not the ID exists.
    if (! spec.isUnit)
        ADD_FAILURE() << where << ": unit parameter '" << id << "' in a plug-in that is not a unit";
    else if (it == unit.end())
        ADD_FAILURE() << where << ": '" << id << "' is not a unit parameter";
    else
        spec.parameters.push_back (*it);
}

// The pointer refers into `parameters`: adding a row afterwards can leave it dangling. With
// duplicate IDs the first row wins.
const GoldenParameter* ConformanceSpec::find (const juce::String& id) const
{
    for (const auto& p : parameters)
        if (p.id == id)
            return &p;

    return nullptr;
}

ConformanceSpec loadConformanceSpec (const juce::File& file)
{
    ConformanceSpec spec;
    const auto where = file.getFullPathName();
    juce::var root;
    const auto parsed = juce::JSON::parse (file.loadFileAsString(), root);

    // Valid JSON with another root, such as an array or a number, is refused as well.
    if (parsed.failed() || ! root.isObject())
    {
        ADD_FAILURE() << where << ": not a JSON object (" << parsed.getErrorMessage() << ")";
        return spec;
    }

    // Must be set before the entries are read, since addUnitParameter turns down every unit
    // reference while it is false.
    spec.isUnit = (bool) root["unitParameters"];

    if (const auto* entries = root["parameters"].getArray())
    {
        for (const auto& entry : *entries)
        {
            // A non-empty "unitParameter" makes the entry a pure reference: its other keys are
            // ignored.
            if (const auto unitId = entry["unitParameter"].toString(); unitId.isNotEmpty())
                addUnitParameter (spec, unitId, where);
            else
                spec.parameters.push_back (parameterFrom (entry, where));
        }
    }

    // Runs after all entries are in, so their order does not matter. addUnitParameter reports a
    // reference that does not belong; this reports one that is absent.
    for (const auto& p : goldenUnitParameters())
    {
        if (spec.isUnit && spec.find (p.id) == nullptr)
            ADD_FAILURE() << where << ": a unit lists the unit parameter '" << p.id
                          << "' where its table puts it ({\"unitParameter\": \"" << p.id << "\"})";
    }

    // A key that is left out reads as a void value, which converts to 0, false or an empty string,
    // so absent settings need no check of their own.
    const auto host = root["host"];
    spec.latencySamples = host["latencySamples"];
    spec.impulsePeakTolerance = host["impulsePeakTolerance"];
    spec.blockSizeTolerance = host["blockSizeTolerance"];
    spec.trimParameter = host["trim"].toString();
    spec.passesAudioThrough = (bool) host["passesAudioThrough"];
    spec.tailSeconds = host.hasProperty ("tailSeconds") ? (double) host["tailSeconds"] : 0.0;
    spec.fadeInSeconds = host.hasProperty ("fadeInSeconds") ? (double) host["fadeInSeconds"] : 0.0;

    if (const auto* steps = host["automation"].getArray())
        for (const auto& step : *steps)
            spec.automation.push_back ({ step["id"].toString(), step["value"].toString(), step["db"],
                                         (bool) step["relativeToInput"] });

    const auto editor = root["editor"];
    spec.hasWebEditor = (bool) editor["web"];
    // Unlike the lookups by key, an index needs a real array, so the file must give width and
    // height as [min, max].
    spec.minWidth = editor["width"][0];
    spec.maxWidth = editor["width"][1];
    spec.minHeight = editor["height"][0];
    spec.maxHeight = editor["height"][1];

    spec.resumesWhereItStopped = (bool) root["frame"]["resumesWhereItStopped"];
    spec.inputMeterRestsWhileOff = (bool) root["frame"]["inputMeterRestsWhileOff"];

    if (auto* quiet = root["frame"]["quiet"].getDynamicObject())
        for (const auto& [id, value] : quiet->getProperties())
            spec.quietSettings.emplace_back (id.toString(), (float) (double) value);

    if (auto* audible = root["frame"]["audible"].getDynamicObject())
        for (const auto& [id, value] : audible->getProperties())
            spec.audibleSettings.emplace_back (id.toString(), (float) (double) value);

    return spec;
}
} // namespace jx::test
