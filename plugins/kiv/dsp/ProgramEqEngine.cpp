/*
 * Runs the program EQ a block at a time. The input is multiplied by a per-sample scale made of
 * drive, calibration and headroom, goes through the linked engine, the mono pair or, during a mode
 * glide, both, and is divided by the same scale on the way out. Glide values are written to
 * scratch arrays first, so that every later stage of the block reads the same ones. prepare has to
 * come before process, and configure sets the targets the next block glides to.
 */
#include "ProgramEqEngine.h"

#include <algorithm>
#include <cmath>

namespace jx::kiv
{
namespace
{
constexpr double modeGlideSeconds = 0.03;
constexpr double driveGlideSeconds = 0.05;

// The circuit runs this much above the plug-in's level with drive 0 dB and cal 1 (+18 dB).
constexpr float circuitHeadroom = 8.0f;

// A glide's next n values; a settled one is its target throughout.
void fillFrom (LinearRamp& glide, double* values, int n) noexcept
{
    if (! glide.isSmoothing())
    {
        std::fill (values, values + n, (double) glide.getTargetValue());
        return;
    }
    for (int k = 0; k < n; ++k)
        values[k] = glide.getNextValue();
}
} // namespace

ProgramEqEngine::ProgramEqEngine() : engines (std::make_unique<Engines>()) {}

int ProgramEqEngine::prepare (double sampleRate, int maximumBlockSize, int)
{
    rate = sampleRate;
    engines->linked.prepare (sampleRate);
    for (auto& engine : engines->mono)
        engine.prepare (sampleRate);

    // At least one element, even for a block size of zero. process takes its upper limit from the
    // size set here.
    const auto n = (size_t) std::max (1, maximumBlockSize);
    for (auto* set : { &circuitIn, &linkedOut, &monoOut })
        for (auto& channel : *set)
            channel.assign (n, 0.0);
    circuitScale.assign (n, 1.0);
    modeShare.assign (n, 0.0);
    sideShare.assign (n, 0.0);

    // Must be set before configure, which would otherwise store the settings and return without
    // passing them to the engines.
    prepared = true;
    snapGlides();
    configure (settings);
    lastMeters = {};
    return 0;
}

void ProgramEqEngine::reset() noexcept
{
    // Each engine takes its next setParameters at once after this, so the following configure
    // lands without a crossfade.
    engines->linked.reset();
    for (auto& engine : engines->mono)
        engine.reset();

    snapGlides();
    lastMeters = {};
}

void ProgramEqEngine::snapGlides() noexcept
{
    // The two glides together encode the mode: linked is 0 and 0, dual mono 1 and 0, mid/side 1
    // and 1. Switching between dual mono and mid/side therefore moves only midSide and leaves the
    // linked engine silent.
    notLinked.resetTo (rate, modeGlideSeconds, settings.mode != ProgramEqMode::linked ? 1.0f : 0.0f);
    midSide.resetTo (rate, modeGlideSeconds, settings.mode == ProgramEqMode::midSide ? 1.0f : 0.0f);
    driveGain.resetTo (rate, driveGlideSeconds, settings.drive);
    calFactor.resetTo (rate, driveGlideSeconds, settings.cal);
}

void ProgramEqEngine::configure (const Settings& newSettings) noexcept
{
    settings = newSettings;

    // Before prepare the settings are only kept; prepare calls configure again to hand them on.
    if (! prepared)
        return;

    // setParameters normalises its argument in place, so each engine gets its own copy and the
    // stored settings stay as given. All three engines are told, heard or not, so a mode change
    // finds them with current settings.
    auto a = settings.bankA;
    auto b = settings.bankB;
    auto linkedSettings = a;

    engines->linked.setSupply (settings.rail);
    engines->linked.setParameters (linkedSettings);
    engines->mono[0].setSupply (settings.rail);
    engines->mono[0].setParameters (a);
    engines->mono[1].setSupply (settings.rail);
    engines->mono[1].setParameters (b);

    notLinked.setTargetValue (settings.mode != ProgramEqMode::linked ? 1.0f : 0.0f);
    midSide.setTargetValue (settings.mode == ProgramEqMode::midSide ? 1.0f : 0.0f);
    driveGain.setTargetValue (settings.drive);
    calFactor.setTargetValue (settings.cal);
}

//==============================================================================
void ProgramEqEngine::process (float* const* channels, int numChannels, int numSamples) noexcept
{
    // The owner slices blocks to the prepared size, so the scratch always fits.
    const int n = std::min (numSamples, (int) circuitScale.size());
    const int c = std::min (numChannels, 2);

    if (! prepared || n <= 0 || c <= 0)
        return;

    stageIn (channels, n, c);
    fillFrom (notLinked, modeShare.data(), n);
    fillFrom (midSide, sideShare.data(), n);

    // The linked engine runs while any of it is heard, the mono pair likewise.
    const bool linkedHeard = modeShare[0] < 1.0 || modeShare[(size_t) n - 1] < 1.0;
    // A glide moves in one direction within a block, so its first and last values are enough to
    // tell. Shares from 0 to 0.4 run both sides; 1 throughout runs only the mono pair. A side that
    // is not run keeps its state as it was.
    const bool monoHeard = modeShare[0] > 0.0 || modeShare[(size_t) n - 1] > 0.0;

    if (linkedHeard)
        runLinked (n, c);
    if (monoHeard)
        runMono (n, c);

    for (int ch = 0; ch < c; ++ch)
    {
        auto* out = channels[ch];
        const double* h = linkedOut[(size_t) ch].data();
        const double* m = monoOut[(size_t) ch].data();
        const double* scale = circuitScale.data();

        // Outside a mode change one of them is heard alone: straight loops, the same results.
        if (! monoHeard || ! linkedHeard)
        {
            const double* y = monoHeard ? m : h;
            for (int k = 0; k < n; ++k)
                out[k] = (float) (y[k] / scale[k]);
            continue;
        }
        for (int k = 0; k < n; ++k)
        {
            const double t = modeShare[(size_t) k];
            // A share of 0.25 gives 0.75 of the linked result plus 0.25 of the mono one. The ends
            // pick one result exactly, matching the straight loops above.
            const double y = t <= 0.0 ? h[k] : t >= 1.0 ? m[k] : (1.0 - t) * h[k] + t * m[k];
            out[k] = (float) (y / scale[k]);
        }
    }

    updateMeters();
}

// Drive and calibration lift the level into the circuit.
void ProgramEqEngine::stageIn (const float* const* channels, int n, int c) noexcept
{
    if (driveGain.isSmoothing() || calFactor.isSmoothing())
    {
        for (int k = 0; k < n; ++k)
        {
            const float z = driveGain.getNextValue() * circuitHeadroom * calFactor.getNextValue();
            // The floor keeps the division at the output finite when drive or calibration is 0.
            // Drive 2 with calibration 0.5 gives a scale of 2 * 8 * 0.5 = 8.
            circuitScale[(size_t) k] = (double) std::max (z, 1.0e-6f);
        }
    }
    else
    {
        const float z = driveGain.getTargetValue() * circuitHeadroom * calFactor.getTargetValue();
        std::fill (circuitScale.begin(), circuitScale.begin() + n, (double) std::max (z, 1.0e-6f));
    }

    for (int ch = 0; ch < 2; ++ch)
    {
        auto& in = circuitIn[(size_t) ch];
        if (ch < c)
        {
            const auto* x = channels[ch];
            for (int k = 0; k < n; ++k)
                in[(size_t) k] = circuitScale[(size_t) k] * (double) x[k];
        }
        else
        {
            std::fill (in.begin(), in.begin() + n, 0.0);
        }
    }
}

void ProgramEqEngine::runLinked (int n, int c) noexcept
{
    // processBlock works in place, and runMono still needs circuitIn when both sides are heard, so
    // the linked engine gets a copy.
    for (int ch = 0; ch < c; ++ch)
        std::copy (circuitIn[(size_t) ch].begin(), circuitIn[(size_t) ch].begin() + n, linkedOut[(size_t) ch].begin());

    engines->linked.processBlock (linkedOut[0].data(), c > 1 ? linkedOut[1].data() : nullptr, n, c);
}

void ProgramEqEngine::runMono (int n, int c) noexcept
{
    auto& a = monoOut[0];
    auto& b = monoOut[1];
    const auto& l = circuitIn[0];
    const auto& r = circuitIn[1];

    if (c < 2)
    {
        // Mono layout: one engine on bank A, no mid/side coding.
        std::copy (l.begin(), l.begin() + n, a.begin());
        engines->mono[0].processBlock (a.data(), nullptr, n, 1);
        return;
    }

    for (int k = 0; k < n; ++k)
    {
        const double m = sideShare[(size_t) k];
        const double x0 = l[(size_t) k], x1 = r[(size_t) k];
        // With m at 0 the channels pass unchanged; at 1 they become half the sum and half the
        // difference. Inputs 1.0 and 0.5 then give 0.75 and 0.25.
        a[(size_t) k] = ((x1 + x0) * 0.5 - x0) * m + x0;
        b[(size_t) k] = ((x0 - x1) * 0.5 - x1) * m + x1;
    }

    PassiveEqEngine::processPair (engines->mono[0], engines->mono[1], a.data(), b.data(), n);

    for (int k = 0; k < n; ++k)
    {
        const double m = sideShare[(size_t) k];
        const double y0 = a[(size_t) k], y1 = b[(size_t) k];
        // Undoes the coding above when m is 0 or 1: 0.75 and 0.25 come back as 1.0 and 0.5. It
        // must read the same sideShare values as the encoding loop, and both results are taken out
        // first because a and b are overwritten.
        a[(size_t) k] = (y1 + y0) * m + (1.0 - m) * y0;
        b[(size_t) k] = (y0 - y1) * m + (1.0 - m) * y1;
    }
}

void ProgramEqEngine::updateMeters() noexcept
{
    const auto& mono = engines->mono;

    // Read after the block has advanced the glide, so the mono pair takes over the meters as soon
    // as its share leaves 0 and keeps them until it is back there.
    if (notLinked.getCurrentValue() > 0.0f)
    {
        lastMeters.filterSaturation = (float) std::max (mono[0].filterSaturation(), mono[1].filterSaturation());
        lastMeters.ironSaturation = (float) std::max (mono[0].ironSaturation(), mono[1].ironSaturation());
    }
    else
    {
        lastMeters.filterSaturation = (float) engines->linked.filterSaturation();
        lastMeters.ironSaturation = (float) engines->linked.ironSaturation();
    }
}
} // namespace jx::kiv
