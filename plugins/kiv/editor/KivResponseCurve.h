#pragma once

#include "plugins/kiv/dsp/PassiveEqChannel.h"

#include <juce_core/juce_core.h>

#include <array>
#include <optional>

namespace jx::kiv
{
/**
    The editor's response curve: a private channel of the circuit (never the processor's),
    solved in the frequency domain at 96 points from 15 Hz to 24 kHz. Its inputs are the 16
    controls of the bank on view plus input, output, the 500-cycle mod and the termination;
    unit, drift, core and drive do not enter.
*/
class KivResponseCurve
{
public:
    static constexpr int inputCount = 20;
    static constexpr int pointCount = 96;

    /** In this order: the bank's eqplowboost, eqplowatten, eqplowfreq, eqphiboost, eqpbandwidth,
        eqphifreq, eqphiatten, eqphiattenfreq, meqlowpeak, meqlowfreq, meqdip, meqdipfreq,
        meqhipeak, meqhifreq, eqpin, meqin; then input, output, meq500mod, term. */
    using Inputs = std::array<float, inputCount>;

    KivResponseCurve();

    /** The flat [f0, dB0, f1, dB1, ...] array when the inputs changed since the last one (or
        when forced); nothing otherwise. */
    std::optional<juce::Array<juce::var>> update (const Inputs& inputs, bool force);

    /** The frequency of point i, Hz. */
    [[nodiscard]] static double frequencyAt (int i) noexcept;

private:
    [[nodiscard]] juce::Array<juce::var> solve (const Inputs& in);

    std::unique_ptr<PassiveEqChannel> channel;
    Inputs snapshot {};
};
} // namespace jx::kiv
