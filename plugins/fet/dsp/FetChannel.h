#pragma once

#include "plugins/fet/dsp/FetCircuit.h"
#include "plugins/fet/dsp/FetSettings.h"
#include "plugins/fet/dsp/FetUnitTolerances.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace jx::fet
{
/** H = (supply - 1) x 0.5 + 1 for a supply gain as it arrives from the chassis; non-finite
    supplies count as nominal and the rail is held within 0..FetChannel::maximumSupply. */
[[nodiscard]] double halfStrengthSupply (double supply) noexcept;

/**
    One audio channel of the FET compressor. Holds two complete circuits so that a change of
    model, output stage, revision or unit tolerances crossfades over 30 ms to a freshly built
    circuit that starts at the old one's gain reduction. Owners set supply and unitTolerances,
    call update once per block and run the circuits per sample (process() does exactly that).
*/
class FetChannel
{
public:
    static constexpr double maximumSupply = 4.0;

    double supply = 1.0;                    // supply gain, 1 = nominal; set before update
    FetUnitTolerances unitTolerances;       // set before update
    std::array<FetCircuit, 2> circuits {};
    FetSettings requested;                  // the settings of the last update
    FetSettings applied;                    // what the structural comparison uses
    FetUnitTolerances appliedTolerances;
    int active = 0;
    int fadeCounter = 0;                    // remaining crossfade samples
    int fadeLength = 0;
    double rate = 96000.0;
    bool initialised = false;

    /** Prepares both circuits at the (oversampled) rate; the next update configures circuit 0
        without a crossfade. Costs a few milliseconds (triode tables): prepareToPlay only. */
    void prepare (double sampleRate);

    /** Applies a settings snapshot; structural changes start a crossfade. Once per block. */
    void update (const FetSettings& settings) noexcept;

    /** One sample through the active circuit, crossfaded with the outgoing one while a fade runs. */
    double process (double x) noexcept;

    /** process() on a left and a right channel, the two output stages side by side. */
    static void processPair (FetChannel& l, FetChannel& r, double xL, double xR, double& yL, double& yR) noexcept;

    FetCircuit& activeCircuit() noexcept { return circuits[(std::size_t) active]; }
    const FetCircuit& activeCircuit() const noexcept { return circuits[(std::size_t) active]; }
    FetCircuit& fadingCircuit() noexcept { return circuits[(std::size_t) (1 - active)]; }

    /** What stereo link compares: the control voltage, or the reduction in dB for "Precision". */
    [[nodiscard]] double linkValue() const noexcept;

    /** Writes a linked value back into the active circuit (for the next sample). */
    void applyLinkValue (double value) noexcept;

private:
    void build (FetCircuit& circuit, const FetSettings& s) noexcept;
    void carryGainReduction (FetCircuit& circuit, double reductionDb) noexcept;
};

// Per sample in the owner's loop: defined here so they inline there.
inline double FetChannel::process (double x) noexcept
{
    double y = activeCircuit().process (x);
    if (fadeCounter > 0)
    {
        const double t = (double) fadeCounter / (double) fadeLength;
        y = y * (1.0 - t) + t * fadingCircuit().process (x);
        --fadeCounter;
    }
    return y;
}

inline void FetChannel::processPair (FetChannel& l, FetChannel& r, double xL, double xR, double& yL, double& yR) noexcept
{
    // A crossfade runs four circuits: rare and short, so it takes the plain path.
    if (l.fadeCounter > 0 || r.fadeCounter > 0)
    {
        yL = l.process (xL);
        yR = r.process (xR);
        return;
    }

    // The channels share nothing, so both cells may run before both output stages.
    auto& a = l.activeCircuit();
    auto& b = r.activeCircuit();
    yL = xL;
    yR = xR;
    FetCircuit::runCellPair (a, b, yL, yR);
    FetCircuit::runOutputPair (a, b, yL, yR);
}

inline double FetChannel::linkValue() const noexcept
{
    const auto& circuit = activeCircuit();
    return applied.model == fetModel::precision ? -circuit.precision.reductionDb : circuit.detector.control;
}

inline void FetChannel::applyLinkValue (double value) noexcept
{
    if (! std::isfinite (value))
        return;
    auto& circuit = activeCircuit();
    if (applied.model == fetModel::precision)
        circuit.seedPrecisionGain (value);
    else
        circuit.detector.control = std::max (value, 0.0);
}
} // namespace jx::fet
