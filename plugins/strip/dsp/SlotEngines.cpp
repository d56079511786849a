/*
 * Translates a compressor slot's controls into the settings records of three engines: opto, mu and
 * fet. Each function keeps no state: it starts from the engine's default record, fills in the
 * fields taken from the controls and sets some options to constants. Unit, pair drift, calibration
 * and supply rail go through shared helpers, so the three engines read them by the same rules.
 */
#include "SlotEngines.h"

#include <algorithm>
#include <cmath>

namespace jx::strip
{
namespace
{
const CompSlotControls defaults;

// Controls arrive from hosts and presets: numbers that are not finite take their defaults.
float finiteOr (float value, float fallback) noexcept { return std::isfinite (value) ? value : fallback; }

float inRange (float value, float fallback, float low, float high) noexcept
{
    // The fallback has to come first, because std::clamp hands a NaN straight through. An infinite
    // value therefore gives the default and not the nearer limit.
    return std::clamp (finiteOr (value, fallback), low, high);
}

// Zero and negative factors count as unusable too and give 1, so a bad calibration never mutes the
// signal or flips it.
float calibrationOf (const CompSlotControls& c) noexcept { return c.cal > 0.0f && std::isfinite (c.cal) ? c.cal : 1.0f; }
int unitOf (const CompSlotControls& c) noexcept { return std::clamp (c.unit, 1, 8); }
float pairOf (const CompSlotControls& c) noexcept { return inRange (c.pair, 0.0f, 0.0f, 1.0f); }
SupplyRail railOf (const CompSlotControls& c) noexcept { return { inRange (c.rail, 1.0f, 0.0f, 4.0f), nullptr }; }

// -100 dB and below mute.
float gainOf (float db) noexcept
{
    const float held = finiteOr (db, 0.0f);
    // The cap at 40 dB limits the factor to 100: -20 dB gives 0.1, and 60 dB gives 100 as well.
    // Minus infinity has already become 0 dB above, so it gives 1 and does not mute.
    return held > -100.0f ? (float) std::pow (10.0, std::min (held, 40.0f) / 20.0) : 0.0f;
}
} // namespace

opto::OptoEngineSettings optoSettingsFor (const CompSlotControls& c) noexcept
{
    opto::OptoEngineSettings s;
    // Any positive model number selects 1; zero and negatives select 0.
    s.slot = { c.optomodel > 0 ? 1 : 0, unitOf (c), pairOf (c) };
    s.attack = inRange (c.optoattack, defaults.optoattack, 0.0f, 100.0f);
    s.release = inRange (c.optorelease, defaults.optorelease, 0.0f, 100.0f);
    s.tail = inRange (c.optotail, defaults.optotail, 0.0f, 100.0f);
    s.thd = inRange (c.optothd, defaults.optothd, 0.0f, 100.0f);
    s.iron = inRange (c.optoiron, defaults.optoiron, 0.0f, 100.0f);
    s.tilt = inRange (c.optotilt, defaults.optotilt, -24.0f, 24.0f);
    s.cal = calibrationOf (c);
    s.drive = gainOf (c.optogain);
    s.peakReduction = inRange (c.optopeakreduction, defaults.optopeakreduction, 0.0f, 100.0f);
    s.linked = true;
    s.limit = c.optomode > 0;
    s.colourOn = true;
    s.mix = 100.0f;
    s.autogain = opto::OptoAutogainMode::off;
    s.supply = railOf (c);
    return s;
}

mu::MuEngineSettings muSettingsFor (const CompSlotControls& c) noexcept
{
    mu::MuEngineSettings s;
    s.config = { unitOf (c), std::clamp (c.mumode, 0, 1), 0 };   // always Linked
    // Clamped while still an integer, so the float field holds a whole number from 0 to 5.
    s.controls.timeconst = (float) std::clamp (c.mutimeconst, 0, 5);
    s.controls.schpf = (float) std::clamp (c.muschpf, 0, 3);
    s.controls.bias = inRange (c.mubias, defaults.mubias, -1.0f, 1.0f);
    s.controls.iron = inRange (c.muiron, defaults.muiron, 0.0f, 2.0f);
    s.controls.pair = pairOf (c);
    s.cal = calibrationOf (c);
    s.supply = railOf (c);
    return s;
}

fet::FetEngineSettings fetSettingsFor (const CompSlotControls& c) noexcept
{
    fet::FetEngineSettings s;
    auto& f = s.circuit;
    f.model = std::clamp (c.fetmodel, 0, 3);
    f.stage = std::clamp (c.fetstage, 0, 2);
    // Only exactly 1 switches this on; a 2 reads as off, unlike the opto choices, where anything
    // above 0 counts.
    f.rev = c.fetrev == 1;
    f.r4 = c.fetr4;
    f.r8 = c.fetr8;
    f.r12 = c.fetr12;
    f.r20 = c.fetr20;
    f.ratio = c.fetratio;
    f.thresh = c.fetthresh;
    f.attack = c.fetattack;
    f.atkoff = c.fetatkoff;
    f.release = c.fetrelease;
    f.autorel = c.fetautorel;
    f.bias = c.fetbias;
    f.knee = std::clamp (c.fetknee, 1, 6);
    f.dirty = c.fetdirty;
    f.limiter = c.fetlimiter;
    f.gateon = c.fetgateon;
    f.gatemode = c.fetgatemode == 1;
    f.gatethresh = c.fetgatethresh;
    f.gaterel = c.fetgaterel;
    f.schpf = c.fetschpf;
    f.scemph = c.fetscemph;
    f.coloron = true;
    f.drive = c.fetdrive;   // the circuit settings replace what is not a number by its default

    s.controls.supply = railOf (c).rail;
    s.controls.calibration = calibrationOf (c);
    s.controls.listen = false;
    // The control is a percentage and the field a fraction: 50 becomes 0.5, and 140 is held to 100
    // and becomes 1.
    s.controls.link = inRange (c.fetlink, defaults.fetlink, 0.0f, 100.0f) * 0.01;
    s.unit = unitOf (c);
    s.pair = pairOf (c);
    return s;
}
} // namespace jx::strip
