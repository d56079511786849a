/*
 * Checks the strip processor's parameter tree and the way its raw values become the slots' control
 * records. The first tests build a bare processor and look at identifiers, names and ranges. From
 * the defaults test on, a StripRig sets values as a host would, and readControls or the probe's
 * reader fills the PRE, EQ and compressor records from them. Each test builds its own processor,
 * so no setting carries over to the next.
 */
#include "StripTestRig.h"

#include <cmath>

namespace jx::test
{
namespace
{
// Keeps the processor's own order and leaves out whatever is not a RangedAudioParameter; one
// dropped entry would move every later place down by one.
std::vector<juce::String> parameterIds (juce::AudioProcessor& processor)
{
    std::vector<juce::String> ids;
    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            ids.push_back (ranged->getParameterID());
    return ids;
}

// ---------------------------------------------------------------------------------------------
// The order hosts see: the 36 globals as listed, the families, and the delta monitor last.

TEST (StripParameters, HostOrderIsTheGlobalsThenTheFamiliesThenDelta)
{
    strip::StripProcessor processor;
    const auto ids = parameterIds (processor);
    // Stops the test on a wrong count, because the lookups below index up to ids[151] without a
    // check of their own.
    ASSERT_EQ (ids.size(), 152u);

    const char* globals[] = { "input", "output", "power", "mix", "autogain", "unit", "pair", "draw", "chassis",
                              "cal", "quality", "prein", "eqin", "compin", "eqpos", "eqmodel", "compmodel",
                              "bleed", "sag", "tilt", "clipin", "clipceiling", "clipshape", "cliptube",
                              "compdrive", "compmakeup", "preout", "gatein", "gatemode", "gatethresh", "gaterel",
                              "chphase", "swaplr", "muteleft", "muteright", "mono" };
    for (size_t i = 0; i < std::size (globals); ++i)
        EXPECT_EQ (ids[i], globals[i]) << "parameter " << i + 1;

    // Each family's first and last parameter, by their place (1-based) in the tree.
    const std::pair<int, const char*> places[] = {
        { 37, "premodel" }, { 43, "preiron" }, { 44, "vzmodel" }, { 51, "vzlpslope" }, { 52, "vzb1on" },
        { 59, "vzb2on" }, { 72, "vzb3thresh" }, { 79, "vzb4thresh" }, { 80, "kivcore" }, { 100, "kivmeqhifreq" },
        { 101, "optopeakreduction" }, { 110, "optoiron" }, { 111, "mutimeconst" }, { 115, "muiron" },
        { 116, "fetmodel" }, { 140, "fetdrive" }, { 141, "vcamodel" }, { 151, "vcasymmetry" }, { 152, "delta" },
    };
    // Places count from 1 and the vector from 0: "delta" at place 152 is read from ids[151].
    for (const auto& [place, id] : places)
        EXPECT_EQ (ids[(size_t) place - 1], id);
}

// Names of generated rows come out joined as the families spell them.
TEST (StripParameters, GeneratedBandNames)
{
    strip::StripProcessor processor;
    auto& tree = processor.getParameterTree();
    // 64 is the length limit handed to getName, well above the longest name here, so the names
    // come back uncut.
    EXPECT_EQ (tree.getParameter ("vzb2freq")->getName (64), "VZ Low Mid Frequency");
    EXPECT_EQ (tree.getParameter ("vzb4shape")->getName (64), "VZ High Shape");
    EXPECT_EQ (tree.getParameter ("vzb3dyn")->getName (64), "VZ High Mid Dynamic");
    EXPECT_EQ (tree.getParameter ("fetgaterel")->getName (64), "FET Gate Release");
}

// ---------------------------------------------------------------------------------------------
// Skewed controls put their centre value at the middle of the travel; the skew is
// ln 0.5 / ln ((centre - min) / (max - min)).

struct CentreCase
{
    const char* id;
    // In plain units, repeating the parameter's own range. The centre has to lie strictly between
    // start and end, or the logarithm in the skew formula has no usable value.
    float start, end, centre;
};

// Worked for "sag": the centre 1 lies (1 - 0) / (8 - 0) = 0.125 of the way up, so the skew is ln
// 0.5 / ln 0.125 = 1/3. Back from mid travel, 0.5 raised to 1 / skew = 3 is 0.125, and 0.125 of 8
// is 1 again.
const CentreCase centreCases[] = {
    { "cal", 1.0f, 3.0f, 1.732f },     { "draw", 0.5f, 2.0f, 1.0f },        { "sag", 0.0f, 8.0f, 1.0f },
    { "gaterel", 25.0f, 5000.0f, 500.0f }, { "preiron", 0.5f, 2.0f, 1.0f }, { "vzhpfreq", 20.0f, 2000.0f, 100.0f },
    { "vzlpfreq", 1000.0f, 30000.0f, 10000.0f }, { "vzb3freq", 20.0f, 20000.0f, 1000.0f }, { "vzb1q", 0.1f, 20.0f, 1.0f },
    { "kivcore", 0.25f, 4.0f, 1.0f },  { "optoattack", 0.1f, 10.0f, 1.0f }, { "muiron", 0.5f, 2.0f, 1.0f },
    { "fetratio", 1.0f, 20.0f, 5.0f }, { "fetattack", 0.02f, 30.0f, 1.0f }, { "fetrelease", 25.0f, 3200.0f, 300.0f },
    { "fetgaterel", 25.0f, 5000.0f, 500.0f }, { "fetdrive", 0.5f, 2.0f, 1.0f }, { "vcaratio", 1.0f, 100.0f, 4.0f },
};

TEST (StripParameters, CentredControlsHaveTheirCentreAtMidTravel)
{
    strip::StripProcessor processor;
    auto& tree = processor.getParameterTree();

    for (const auto& c : centreCases)
    {
        // The cast gives null both for an unknown id and for a parameter of another type, so the
        // assertion below catches either and names the id.
        auto* parameter = dynamic_cast<juce::AudioParameterFloat*> (tree.getParameter (c.id));
        ASSERT_NE (parameter, nullptr) << c.id;
        const auto& range = parameter->getNormalisableRange();
        const double skew = std::log (0.5) / std::log ((double) (c.centre - c.start) / (double) (c.end - c.start));
        // Both tolerances are relative, as the values span several decades: 0.002 of the centre
        // allows 20 at 10000 but only 0.002 at 1.
        EXPECT_NEAR (range.skew, skew, 1e-5 * std::abs (skew)) << c.id;
        EXPECT_NEAR (range.convertFrom0to1 (0.5f), c.centre, 0.002f * c.centre) << c.id;
    }
}

TEST (StripParameters, LinearControlsAreNotSkewed)
{
    strip::StripProcessor processor;
    for (const char* id : { "input", "mix", "bleed", "tilt", "pregain", "vzb1gain", "kivdrive", "optogain", "fetthresh" })
    {
        auto* parameter = dynamic_cast<juce::AudioParameterFloat*> (processor.getParameterTree().getParameter (id));
        ASSERT_NE (parameter, nullptr) << id;
        // An exact comparison is sound here: 1 is the skew of a linear range and a float holds it
        // exactly.
        EXPECT_EQ (parameter->getNormalisableRange().skew, 1.0f) << id;
    }
}

TEST (StripParameters, FreshInstanceDefaults)
{
    StripRig rig;
    const std::pair<const char*, float> defaults[] = {
        { "quality", 1.0f }, { "bleed", 0.5f }, { "sag", 1.0f }, { "mix", 100.0f }, { "cal", 1.0f },
        { "power", 1.0f }, { "premodel", 1.0f }, { "presource", 1.0f }, { "gaterel", 250.0f },
        { "clipceiling", -0.3f }, { "vzb1shape", 2.0f }, { "vzb2shape", 1.0f }, { "vzb3shape", 1.0f },
        { "vzb4shape", 3.0f }, { "vzb1q", 0.7071f }, { "vzb4freq", 10000.0f }, { "kivnfb", 2.0f },
        { "kiveqphifreq", 4.0f }, { "kivmeqdipfreq", 4.0f }, { "fetgaterel", 25.0f }, { "fetknee", 3.0f },
        { "vcaattack", 4.0f }, { "vcacell", 1.0f }, { "mutimeconst", 1.0f }, { "delta", 0.0f },
    };
    // The added 1 keeps the tolerance above zero for a default of 0, while at 10000 it grows to
    // about 0.1.
    for (const auto& [id, value] : defaults)
        EXPECT_NEAR (rig.get (id), value, 1e-5f * (1.0f + std::abs (value))) << id;
    for (int band = 1; band <= 4; ++band)
        EXPECT_EQ (rig.get ("vzb" + juce::String (band) + "on"), 1.0f) << band;

    // getDefaultValue answers on the normalised 0 to 1 scale, so the 0 expected here is the same
    // default as the plain 1.0 in the table.
    auto* cal = rig.processor.getParameterTree().getParameter ("cal");
    EXPECT_EQ (cal->getDefaultValue(), 0.0f);   // its default is its minimum
}

// ---------------------------------------------------------------------------------------------
// readControls: choices rounded to the nearest integer (ties to even), switches above 0.5,
// floats unchanged; the shared tail and the compressor's in switch.

TEST (StripParameters, ReadControlsConvertsEachKind)
{
    StripRig rig;
    // The framework snaps a value to its range's step; the raw value is what automation left.
    auto& p = rig.processor.values();
    // The two ties tell the rounding rules apart: 2.5 must give 2, where rounding halves up would
    // give 3, and 1.5 must give 2, where truncating would give 1.
    p.pointer (strip::param ("vzb2shape"))->store (2.5f);
    p.pointer (strip::param ("vcarelease"))->store (1.5f);
    // Either side of the switch threshold: exactly 0.5 still reads as off, 0.51 as on.
    p.pointer (strip::param ("prepad"))->store (0.5f);
    p.pointer (strip::param ("vzhpon"))->store (0.51f);
    rig.set ("fetthresh", -31.5f);
    rig.set ("unit", 6.0f);
    rig.set ("pair", 0.25f);
    rig.set ("cal", 2.5f);

    strip::PreSlot::Controls pre;
    strip::EqSlot::Controls eq;
    strip::CompSlot::Controls comp;
    // The result is the compressor's in switch, which this test leaves at its default. The 0.8 is
    // the rail, handed in by the caller rather than read from a parameter.
    EXPECT_TRUE (rig.processor.readControls (pre, eq, comp, 0.8f));

    // The bands array counts from 0 while the ids count from 1, so bands[1] holds what "vzb2shape"
    // set.
    EXPECT_EQ (eq.bands[1].shape, 2);
    EXPECT_EQ (comp.vcarelease, 2);
    EXPECT_FALSE (pre.prepad);
    EXPECT_TRUE (eq.vzhpon);
    EXPECT_FLOAT_EQ (comp.fetthresh, -31.5f);
    // This frequency and the shape below were not set here; they show that untouched parameters
    // arrive with their defaults.
    EXPECT_FLOAT_EQ (eq.bands[3].freq, 10000.0f);
    EXPECT_EQ (eq.bands[0].shape, 2);

    // Each record carries its own copy of cal, unit and rail, so a single setting has to turn up
    // in all three.
    for (const auto* tail : { &pre.cal, &eq.cal, &comp.cal })
        EXPECT_FLOAT_EQ (*tail, 2.5f);
    EXPECT_EQ (pre.unit, 6);
    EXPECT_EQ (eq.unit, 6);
    EXPECT_EQ (comp.unit, 6);
    EXPECT_FLOAT_EQ (comp.pair, 0.25f);
    EXPECT_FLOAT_EQ (pre.rail, 0.8f);
    EXPECT_FLOAT_EQ (eq.rail, 0.8f);
    EXPECT_FLOAT_EQ (comp.rail, 0.8f);
}

TEST (StripParameters, CompInOffReturnsFalseAndLeavesTheOtherRecordsFilled)
{
    StripRig rig;
    rig.set ("compin", 0.0f);
    rig.set ("premodel", 3.0f);
    rig.set ("eqmodel", 1.0f);

    strip::PreSlot::Controls pre;
    strip::EqSlot::Controls eq;
    strip::CompSlot::Controls comp;
    // False speaks for the compressor alone. The PRE and EQ records must still be filled, so a
    // caller may use them whatever the result.
    EXPECT_FALSE (rig.processor.readControls (pre, eq, comp, 1.0f));
    EXPECT_FALSE (comp.in);
    EXPECT_EQ (pre.premodel, 3);
    EXPECT_EQ (eq.eqmodel, 1);
}

TEST (StripParameters, EcoRendersInHighQualityOffline)
{
    StripRig rig;
    // Quality defaults to 1, so it has to be switched off before the override can show.
    rig.set ("quality", 0.0f);

    strip::PreSlot::Controls pre;
    strip::EqSlot::Controls eq;
    strip::CompSlot::Controls comp;
    rig.processor.readControls (pre, eq, comp, 1.0f);
    EXPECT_FALSE (pre.quality);
    EXPECT_FALSE (eq.quality);
    EXPECT_FALSE (comp.quality);

    // The parameter stays at 0 between the two reads; only the offline flag changes. The true
    // values below therefore come from the override at read time, not from a changed setting.
    rig.processor.setNonRealtime (true);
    rig.processor.readControls (pre, eq, comp, 1.0f);
    EXPECT_TRUE (pre.quality);
    EXPECT_TRUE (eq.quality);
    EXPECT_TRUE (comp.quality);
}

TEST (StripParameters, ProbeReaderFillsAtUnityRail)
{
    StripRig rig;
    rig.set ("vzb3gain", 4.5f);
    rig.set ("compmodel", 3.0f);
    strip::EqSlot::Controls eq;
    strip::CompSlot::Controls comp;
    // Starts both rails away from 1, so the checks below prove that the reader wrote them and did
    // not just leave a value standing.
    eq.rail = comp.rail = 0.3f;
    // probeControlsReader returns a callable that takes only the EQ and compressor records; no PRE
    // record and no rail are passed in.
    rig.processor.probeControlsReader() (eq, comp);
    EXPECT_FLOAT_EQ (eq.bands[2].gain, 4.5f);
    EXPECT_EQ (comp.model, 3);
    EXPECT_FLOAT_EQ (eq.rail, 1.0f);
    EXPECT_FLOAT_EQ (comp.rail, 1.0f);
}
} // namespace
} // namespace jx::test
