/*
 * Runs one channel through six filter slots and the line stage, holding two full states so that
 * settings can change while it plays. `configure` voices and designs the settings, then glides the
 * live state to them or, when they differ structurally, sets up the second state and crossfades to
 * it. Each sample advances the ramps, feeds the dynamic bands' detectors, passes the slots and
 * line stage, and is finished by the mix, the reset check, the declick and the meters. Until
 * `prepare` has run, `configure` only stores the request.
 */
#include "plugins/vz/dsp/VersatileEqEngine.h"

#include "plugins/vz/dsp/ModelVoicing.h"

#include <algorithm>
#include <cmath>

namespace jx::vz
{
namespace
{
double flushed (double v) noexcept { return std::abs (v) < 1.0e-30 ? 0.0 : v; }

bool takesPartInDynamics (const VersatileEqBand& band) noexcept
{
    return band.on && band.dynamic
        && (band.type == BandType::LowShelf || band.type == BandType::Bell || band.type == BandType::HighShelf);
}

std::uint32_t dynamicBandsOf (const VersatileEqSettings& s) noexcept
{
    // Bit i stands for band i, which is slot i + 1: bands 0 and 2 dynamic give the mask 5.
    std::uint32_t mask = 0;
    for (int i = 0; i < 4; ++i)
        if (takesPartInDynamics (s.bands[(size_t) i]))
            mask |= 1u << i;
    return mask;
}

// What follows from an instance's settings, kept beside them.
void deriveFromSettings (VersatileEqInstance& in) noexcept
{
    in.lineActive = in.settings.lineStageActive();
    in.scatter = lineScatterFor (in.settings.unit, in.settings.pair, in.secondUnit);
    in.dynamicBands = dynamicBandsOf (in.settings);
}
} // namespace

// The glide starts from the current coefficients, so a new target in mid-glide makes no jump.
// Going from 1.0 to 1.2 in 4 steps adds 0.05 each; an n of 0 or less lands at once.
void RampedSection::glideTo (const Biquad& to, int n) noexcept
{
    target = to;
    stepsLeft = std::max (n, 0);
    if (n > 0)
    {
        const double inv = 1.0 / n;
        step = { (target.b0 - current.b0) * inv, (target.b1 - current.b1) * inv, (target.b2 - current.b2) * inv,
                 (target.a1 - current.a1) * inv, (target.a2 - current.a2) * inv };
    }
    else
    {
        current = target;
        step = {};
    }
}

//==============================================================================
void designDetectors (VersatileEqInstance& in) noexcept
{
    for (int i = 0; i < 4; ++i)
    {
        const auto& band = in.settings.bands[(size_t) i];
        // The same Q range as the listen filter in `designAllSections`, so listening to a band
        // plays what its detector measures.
        const double q = std::isfinite (band.q) ? std::clamp ((double) band.q, 0.5, 8.0) : 1.0;
        in.detectors[(size_t) i].bandPass = designBandPass (band.frequency, q, in.rate);
    }
}

void detectDynamics (VersatileEqInstance& in, double x) noexcept
{
    for (int i = 0; i < 4; ++i)
    {
        if ((in.dynamicBands & (1u << i)) == 0)
            continue;
        auto& d = in.detectors[(size_t) i];
        const auto& c = d.bandPass;
        const double y = c.b0 * x + d.z1;
        d.z1 = flushed (c.b1 * x - c.a1 * y + d.z2);
        d.z2 = flushed (c.b2 * x - c.a2 * y);
        const double r = std::abs (y);
        // A rising level is approached with the attack coefficient; a falling one decays by the
        // release alone, whatever the input. At 48 kHz the 3 ms attack closes 63 % of a gap in 144
        // samples, and the 80 ms release falls to 37 % in 3840.
        d.envelope = r > d.envelope ? (1.0 - in.attack) * r + in.attack * d.envelope : d.envelope * in.release;
        d.envelope = flushed (d.envelope);
    }

    if (++in.detectorCounter >= VersatileEqEngine::dynamicInterval)
    {
        in.detectorCounter = 0;
        VersatileEqEngine::updateDynamicBands (in);
    }
}

void VersatileEqEngine::updateDynamicBands (VersatileEqInstance& in) noexcept
{
    const auto& s = in.settings;
    for (int i = 0; i < 4; ++i)
    {
        if ((in.dynamicBands & (1u << i)) == 0)
        {
            in.dynamicGain[(size_t) i] = 0.0f;
            continue;
        }

        const auto& band = s.bands[(size_t) i];
        const double level = 20.0 * std::log10 (std::max (in.detectors[(size_t) i].envelope, 1.0e-7));
        // The gain comes in over the 9 dB above the threshold: with a threshold of -30 dB, a level
        // of -25.5 gives 0.5, so a band set to -6 dB cuts by 3.
        const double over = std::clamp ((level - band.threshold) / 9.0, 0.0, 1.0);
        const double g = band.gain * over;
        in.dynamicGain[(size_t) i] = (float) g;

        Biquad coefficients;
        if (band.type == BandType::Bell)
        {
            // Where the model ties Q to gain, it follows the gain in force now, not the full one:
            // at 3 dB the discrete Q is 0.965.
            double q = band.q;
            if (s.model == (int) EqModel::consoleG && (i == 1 || i == 2))
                q = consoleGQ (g, band.baseQ);
            else if (s.model == (int) EqModel::discrete550)
                q = discreteQ (g);
            coefficients = designBell (band.frequency, g, q, in.rate);
        }
        else
        {
            coefficients = designShelf (band.type, band.frequency, g, shelfSlopeFor (s.model, band.q), in.rate);
        }

        auto& slot = in.slots[(size_t) i + 1];
        slot.type = band.type;
        slot.sectionCount = 1;
        // The glide lasts as long as the wait for the next redesign, so the coefficients keep
        // moving instead of stepping.
        slot.sections[0].glideTo (coefficients, dynamicInterval);
    }
}

//==============================================================================
VersatileEqEngine::VersatileEqEngine() noexcept
{
    for (auto& in : instances)
        deriveFromSettings (in);
}

void VersatileEqEngine::prepareInstance (VersatileEqInstance& in) noexcept
{
    in.rate = rate;
    in.line.prepare (rate);
    in.attack = std::exp (-1.0 / (0.003 * rate));
    in.release = std::exp (-1.0 / (0.08 * rate));
}

int VersatileEqEngine::prepare (double sampleRate, int, int) noexcept
{
    rate = std::isfinite (sampleRate) ? std::clamp (sampleRate, 8000.0, 768000.0) : 48000.0;
    rampLength = std::max (1, (int) std::lround (rampSeconds * rate));
    crossfadeLength = std::max (1, (int) std::lround (crossfadeSeconds * rate));
    meterCoefficient = 1.0 - std::exp (-1.0 / (0.02 * rate));
    declickCoefficient = SlopeDeclick::coefficientFor (rate, declickSeconds);
    simdPath = widestSimdPath();

    for (auto& in : instances)
        prepareInstance (in);

    // Voiced again from the stored request, since the frequency limits depend on the rate.
    // `designed` must be set before `reset`, which otherwise clears states but installs nothing.
    applied = applyModelVoicing (requested, rate);
    slotDesigns = designAllSections (applied, rate);
    designed = true;
    reset();
    return 0;
}

void VersatileEqEngine::setSecondUnit (bool isSecond) noexcept
{
    for (auto& in : instances)
    {
        in.secondUnit = isSecond;
        deriveFromSettings (in);
    }
}

void VersatileEqEngine::reset() noexcept
{
    if (designed)
    {
        // A clean entry puts the flat designs back even where dynamic bands were gliding. The
        // second state is then a copy, so both start alike.
        install (instances[0], Entry::clean);
        clearState (instances[0]);
        instances[1] = instances[0];
        active = 0;
        other = 1;
    }
    else
    {
        for (auto& in : instances)
            clearState (in);
    }
    crossfading = restarted = false;
    crossfadePosition = crossfadeLength;
    meterValues = {};
    declick.clear();
}

void VersatileEqEngine::clearState (VersatileEqInstance& in) noexcept
{
    for (auto& slot : in.slots)
        for (auto& section : slot.sections)
            section.z1 = section.z2 = 0.0;
    in.line.clear();
    for (auto& d : in.detectors)
        d.z1 = d.z2 = d.envelope = 0.0;
    in.dynamicGain = {};
    in.detectorCounter = 0;
}

//==============================================================================
void VersatileEqEngine::install (VersatileEqInstance& in, Entry entry) noexcept
{
    // `in.settings` still holds the old settings here and is replaced only after the loop, so this
    // finds the bands that were dynamic and still are.
    const auto keepDynamics = entry == Entry::carried ? dynamicBandsOf (in.settings) & dynamicBandsOf (applied) : 0u;

    for (int k = 0; k < slotCount; ++k)
    {
        auto& slot = in.slots[(size_t) k];
        const auto& d = slotDesigns[(size_t) k];
        const bool band = k >= 1 && k <= 4;

        // A band that goes on following its level keeps its gliding section and history.
        if (band && (keepDynamics & (1u << (k - 1))) != 0 && in.settings.bands[(size_t) k - 1].type == d.type)
            continue;

        // The history is kept when only coefficients change, and cleared when the type or section
        // count does, as it would then belong to another filter.
        if (slot.sectionCount != d.sectionCount || slot.type != d.type)
            for (auto& section : slot.sections)
                section.z1 = section.z2 = 0.0;

        slot.sectionCount = d.sectionCount;
        slot.type = d.type;
        for (int j = 0; j < d.sectionCount; ++j)
        {
            auto& section = slot.sections[(size_t) j];
            section.current = section.target = d.sections[(size_t) j];
            section.step = {};
            section.stepsLeft = 0;
        }
    }

    in.settings = applied;
    deriveFromSettings (in);
    designDetectors (in);
    in.drive = { applied.drive, applied.drive, 0.0 };
    in.supply = { applied.supply, applied.supply, 0.0 };
    in.rampStepsLeft = 0;
}

void VersatileEqEngine::glideControls (VersatileEqInstance& in, int n) noexcept
{
    in.drive.target = in.settings.drive;
    in.supply.target = in.settings.supply;
    in.rampStepsLeft = std::max (n, 0);
    for (auto* glide : { &in.drive, &in.supply })
    {
        if (n > 0)
        {
            glide->step = (glide->target - glide->current) / n;
        }
        else
        {
            glide->current = glide->target;
            glide->step = 0.0;
        }
    }
}

void VersatileEqEngine::rampTo (VersatileEqInstance& in, int n) noexcept
{
    // The settings come first because the loop needs the new dynamic mask. Unlike `install`, this
    // clears no history: the sections glide on from where they are.
    in.settings = applied;
    deriveFromSettings (in);

    for (int k = 0; k < slotCount; ++k)
    {
        // Dynamic bands' sections are their redesigns' alone: a flat target here would be
        // undone at the next redesign, a dip once per settings change.
        if (k >= 1 && k <= 4 && (in.dynamicBands & (1u << (k - 1))) != 0)
            continue;

        auto& slot = in.slots[(size_t) k];
        const auto& d = slotDesigns[(size_t) k];
        slot.sectionCount = d.sectionCount;
        slot.type = d.type;
        for (int j = 0; j < d.sectionCount; ++j)
            slot.sections[(size_t) j].glideTo (d.sections[(size_t) j], n);
    }

    designDetectors (in);
    glideControls (in, n);
}

void VersatileEqEngine::configure (const VersatileEqSettings& settings) noexcept
{
    // Kept as asked for, not as voiced, so a later `prepare` can voice it for another rate.
    requested = settings;
    if (! designed)
        return;

    const auto voiced = applyModelVoicing (settings, rate);
    // Compared after voicing: on the discrete model, gains of 2.3 and 2.4 both snap to 2 and need
    // no new design.
    if (voiced.sameAs (applied))
        return;

    if (voiced.differsStructurally (applied))
    {
        applied = voiced;
        slotDesigns = designAllSections (applied, rate);
        startCrossfade();
        return;
    }

    // During a crossfade the incoming state takes the change; the outgoing one fades out with its
    // own settings.
    auto& target = instances[(size_t) (crossfading ? other : active)];

    // The rack's supply and the drive move only the line stage's glides.
    auto sameFilters = voiced;
    sameFilters.drive = applied.drive;
    sameFilters.supply = applied.supply;
    const bool controlsOnly = sameFilters.sameAs (applied);

    applied = voiced;
    if (controlsOnly)
    {
        target.settings.drive = applied.drive;
        target.settings.supply = applied.supply;
        glideControls (target, rampLength);
        return;
    }

    slotDesigns = designAllSections (applied, rate);
    rampTo (target, rampLength);
}

void VersatileEqEngine::startCrossfade() noexcept
{
    // A fade cut short drops one of its two states, so the mix jumps, and `restarted` has the
    // declick cover it. With a length of 480, position 300 goes on from the incoming state, while
    // position 200 goes on from the outgoing one.
    if (crossfading)
    {
        restarted = true;
        if (2 * crossfadePosition >= crossfadeLength)
            active = other;   // past half-way the incoming state dominates the mix
    }
    other = 1 - active;
    // The copy brings filter histories, line stage and detectors along, so the new state does not
    // start from silence; `install` then puts the new design on top.
    instances[(size_t) other] = instances[(size_t) active];
    install (instances[(size_t) other], Entry::carried);
    crossfadePosition = 0;
    crossfading = true;
}

//==============================================================================
void VersatileEqEngine::advanceRamps (VersatileEqInstance& in) noexcept
{
    if (in.rampStepsLeft <= 0)
        return;
    // The last step sets the targets themselves, so no rounding from the repeated additions
    // remains.
    if (--in.rampStepsLeft == 0)
    {
        in.drive.current = in.drive.target;
        in.supply.current = in.supply.target;
        return;
    }
    in.drive.current += in.drive.step;
    in.supply.current += in.supply.step;
}

namespace
{
[[gnu::always_inline]] inline double filterThrough (VersatileEqInstance& in, double x) noexcept
{
    // The detectors hear the input before any slot, and a redesign takes effect from this same
    // sample. With the EQ out or a band listened to they must not run, as `updateDynamicBands`
    // would put a section back into a slot that has to stay empty.
    if (in.dynamicBands != 0 && in.settings.eqIn && in.settings.listen == 0)
        detectDynamics (in, x);

    double y = x;
    for (auto& slot : in.slots)
        for (int j = 0; j < slot.sectionCount; ++j)
            y = slot.sections[(size_t) j].process (y);
    return y;
}
} // namespace

double VersatileEqEngine::filterSample (VersatileEqInstance& in, double x) noexcept
{
    return filterThrough (in, x);
}

double VersatileEqEngine::processSample (VersatileEqInstance& in, double x) noexcept
{
    const double y = filterThrough (in, x);
    if (! in.lineActive)
    {
        in.line.idle();
        return y;
    }
    return in.line.process (y, lineModel (in.settings.model), in.drive.current, in.supply.current, in.scatter);
}

inline double VersatileEqEngine::finishSampleInline (const StateResults& r, bool& wasReset) noexcept
{
    double y = r.y[active];
    double c = r.colour[active];

    if (crossfading)
    {
        // The first sample of a fade has t = 0 and is the outgoing state's alone.
        const double t = std::clamp ((double) crossfadePosition / crossfadeLength, 0.0, 1.0);
        y += (r.y[other] - y) * t;
        c += (r.colour[other] - c) * t;
        if (++crossfadePosition >= crossfadeLength)
        {
            // From here on `active` names the state just faded in, and the meters below read that
            // state's gains from `r`; both pointers must therefore be set.
            std::swap (active, other);
            crossfadePosition = crossfadeLength;
            crossfading = false;
        }
    }

    // One non-finite result would stay in the recursive filters for good, so both states restart
    // and this sample plays as 0. `wasReset` tells the caller, whose gains in `r` may now be out
    // of date.
    if (! std::isfinite (y))
    {
        // The broken sample's colour is as broken: the meters restart from silence too.
        reset();
        wasReset = true;
        y = c = 0.0;
    }

    if (restarted)
    {
        declick.jumpTo (y);
        restarted = false;
    }
    y = declick.process (y, declickCoefficient);

    updateMeters (c, std::abs (y), wasReset ? instances[(size_t) active].dynamicGain : *r.dynamicGain[active]);
    return y;
}

double VersatileEqEngine::process (double x) noexcept
{
    StateResults r;
    auto& a = instances[(size_t) active];
    advanceRamps (a);
    r.y[active] = processSample (a, x);
    r.colour[active] = a.line.colourMeter;
    if (crossfading)
    {
        auto& o = instances[(size_t) other];
        advanceRamps (o);
        r.y[other] = processSample (o, x);
        r.colour[other] = o.line.colourMeter;
    }
    r.dynamicGain[0] = &instances[0].dynamicGain;
    r.dynamicGain[1] = &instances[1].dynamicGain;
    bool wasReset = false;
    return finishSampleInline (r, wasReset);
}

double VersatileEqEngine::finishSample (const StateResults& r, bool& wasReset) noexcept
{
    return finishSampleInline (r, wasReset);
}

void VersatileEqEngine::processEachSample (double* samples, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        samples[i] = process (samples[i]);
}

void VersatileEqEngine::process (double* samples, int numSamples) noexcept
{
    processTogether (*this, nullptr, samples, nullptr, numSamples);
}

void VersatileEqEngine::process (float* const* channels, int numChannels, int numSamples) noexcept
{
    if (numChannels < 1 || channels == nullptr || channels[0] == nullptr)
        return;
    // Only the first channel is processed. A non-finite input becomes 0 here, so it does not reach
    // the filters and force a full reset.
    float* x = channels[0];
    for (int i = 0; i < numSamples; ++i)
        x[i] = (float) process (std::isfinite (x[i]) ? (double) x[i] : 0.0);
}

bool VersatileEqEngine::isLineStageActive() const noexcept
{
    return instances[(size_t) active].lineActive || (crossfading && instances[(size_t) other].lineActive);
}

double VersatileEqEngine::lineStageShare (int ahead) const noexcept
{
    const double from = instances[(size_t) active].lineActive ? 1.0 : 0.0;
    if (! crossfading)
        return from;
    const double to = instances[(size_t) other].lineActive ? 1.0 : 0.0;
    // The same ramp as in `finishSampleInline`, read ahead without moving it. With a length of 480
    // and position 120, ahead = 120 gives t = 0.5, so a line stage being turned on has a share of
    // one half.
    const double t = std::clamp ((double) (crossfadePosition + ahead) / crossfadeLength, 0.0, 1.0);
    return from + (to - from) * t;
}

void VersatileEqEngine::updateMeters (double colour, double level, const std::array<float, 4>& gains) noexcept
{
    const double k = meterCoefficient;
    auto smooth = [k] (float& meter, double value, double coefficient)
    {
        meter = (float) flushed (meter + (value - meter) * coefficient);
    };

    smooth (meterValues.colour, std::clamp (colour, 0.0, 1.0), k);
    smooth (meterValues.level, std::clamp (level, 0.0, 1.0), k);
    // A supply of 0.6 gives 0.82 here and a sag of 0.18; above 1 the clamp below holds the sag at
    // 0.
    const double supply = applied.lineStageActive() ? (applied.supply - 1.0) * 0.45 + 1.0 : 1.0;
    smooth (meterValues.sag, std::clamp (1.0 - supply, 0.0, 1.0), k);

    // Band gains are in dB and may be negative, so they are not clamped to 0..1. They settle about
    // four times as fast as the other meters, in about 5 ms instead of 20.
    for (int i = 0; i < 4; ++i)
        smooth (meterValues.dynamic[(size_t) i], gains[(size_t) i], k * 4.0);
}
} // namespace jx::vz
