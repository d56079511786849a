/*
 * Decides, once per block, whether new settings can be applied to the running FET circuit or need
 * a second one. A structural change rebuilds the idle circuit, gives it the old one's gain
 * reduction and starts a crossfade that the per-sample code counts down. `prepare` has to come
 * before `update`, whose first call builds circuit 0 without a fade.
 */
#include "plugins/fet/dsp/FetChannel.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace jx::fet
{
namespace
{
constexpr double defaultRate = 96000.0;
constexpr double highestRate = 1.0e7;

double sanitizeRate (double rate) noexcept
{
    return std::isfinite (rate) && rate > 0.0 ? std::clamp (rate, 1.0, highestRate) : defaultRate;
}

double sanitizeTolerance (double value) noexcept
{
    return std::isfinite (value) ? std::clamp (value, -1.0, 1.0) : 0.0;
}
} // namespace

void FetChannel::prepare (double sampleRate)
{
    rate = sanitizeRate (sampleRate);
    for (auto& circuit : circuits)
        circuit.prepare (rate);
    // 2880 samples at 96000. A very low rate truncates this to 0, and the switch is then
    // immediate.
    fadeLength = (int) (rate * 0.03);
    for (auto& circuit : circuits)
        circuit.reset();
    initialised = false;
    fadeCounter = 0;
}

void FetChannel::build (FetCircuit& circuit, const FetSettings& s) noexcept
{
    circuit.model = s.model;
    circuit.outputStage.stage = s.stage;
    applied = s;
    appliedTolerances = unitTolerances;
    // A tolerance of -1..1 places the pinch-off between -3 and -1.
    circuit.pinchOff = unitTolerances.pinchOff - 2.0;
    circuit.configure (*this, s, true);
}

void FetChannel::carryGainReduction (FetCircuit& circuit, double reductionDb) noexcept
{
    // Reduction arrives as negative dB; a positive value counts as none.
    const double depth = std::max (-reductionDb, 0.0);
    if (circuit.model == fetModel::precision)
    {
        circuit.seedPrecisionGain (depth);
        return;
    }

    // The control voltage that closes the new cell by the same amount as the old one.
    const double g = std::pow (10.0, -depth / 20.0);
    const double resting = circuit.cellGain (circuit.bias);
    const double v = std::clamp (g * resting, 1.0e-12, 1.0);
    // Solves the cell's gain for its control voltage, relative to its resting gain: 6 dB of
    // reduction asks for about half of that.
    const double needed = (1.0 / v - 1.0) / (2.0 * circuit.fetK * circuit.seriesR) + circuit.pinchOff - circuit.bias;
    const double cap = circuit.detector.dbMode ? std::max (-circuit.bias, 0.0) : circuit.detector.maxControl;
    circuit.detector.control = std::max (0.0, std::min (cap, needed));
}

void FetChannel::update (const FetSettings& settings) noexcept
{
    const FetSettings s = sanitizeFetSettings (settings);
    // Cleaned before the comparison below, since a NaN would never equal itself and would start a
    // fade in every block.
    unitTolerances = { sanitizeTolerance (unitTolerances.asymmetry),
                       sanitizeTolerance (unitTolerances.pinchOff),
                       sanitizeTolerance (unitTolerances.threshold) };
    requested = s;

    if (! initialised)
    {
        initialised = true;
        active = 0;
        build (circuits[0], s);
        fadeCounter = 0;
        return;
    }

    const bool sameCircuit = s.model == applied.model && s.stage == applied.stage && s.rev == applied.rev
                          && unitTolerances == appliedTolerances;
    if (sameCircuit)
    {
        activeCircuit().configure (*this, s, false);
        return;
    }

    // Early in a running fade the outgoing circuit still dominates what is heard.
    int current = active;
    // With 2000 of 2880 samples left the outgoing circuit still weighs 0.69, so it stays and the
    // incoming one is rebuilt.
    if (fadeCounter > 0 && fadeLength - fadeCounter < fadeCounter)
        current = 1 - active;

    const double reduction = circuits[(std::size_t) current].gainReductionDb();
    const int idle = 1 - current;
    FetCircuit& fresh = circuits[(std::size_t) idle];
    fresh.reset();
    build (fresh, s);
    // Must follow `build`, which sets the model and pinch-off this reads.
    carryGainReduction (fresh, reduction);

    active = idle;
    fadeCounter = fadeLength;
    fresh.configure (*this, s, false);
}
} // namespace jx::fet
