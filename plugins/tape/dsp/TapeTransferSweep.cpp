/*
 * Plots output level against input level by running a sine through a private TapeMachine, one
 * level after another. The snapshot is turned into a fixed law with flutter off and the transport
 * running, so the speed stays steady while measuring. Machine state and sine phase carry over
 * between levels, and the finished curve is shifted as a whole at the end.
 */
#include "TapeTransferSweep.h"

#include "TapeMachine.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

namespace jx::tape
{
namespace
{
// A non-finite value counts as 0 before rounding, so the clamp always gets a real number.
int nearest (float v, int lo, int hi)
{
    return std::clamp ((int) std::lrint (std::isfinite (v) ? v : 0.0f), lo, hi);
}

float toDb (double v)
{
    return v > 0.0 ? (float) std::max (-70.0, 20.0 * std::log10 (v)) : -70.0f;
}
} // namespace

std::vector<float> measureTapeTransfer (const TapeEngineSnapshot& s, const std::function<bool()>& shouldStop)
{
    TapeLaw law;
    law.portable = s.voicing > 0.5f;
    law.speedIndex = (std::uint8_t) nearest (s.speed, 0, 3);
    law.stockIndex = (std::uint8_t) nearest (s.stock, 0, 2);
    law.highQuality = false;
    law.bias = s.bias;
    law.flutter = 0.0f;
    law.transport = true;
    law.calibrationFlux = nearest (s.callevel, 0, 2) == 0 ? 250.0f : (nearest (s.callevel, 0, 2) == 1 ? 320.0f : 500.0f);
    law.recordReplay = s.coloron > 0.5f;
    law.unit = nearest (s.unit, 1, 8);

    auto machine = std::make_unique<TapeMachine>();
    machine->setLaw (law);
    machine->prepare (12000.0);

    // The drive multiplies the tone on its way in and is divided out again below, so it changes
    // how hard the tape is hit but not the plotted level.
    const double trim = s.input <= -100.0f ? 0.0 : std::pow (10.0, s.input / 20.0);
    const double drive = std::clamp ((double) s.cal, 1.0, 3.0);
    const double blend = std::clamp (s.mix / 100.0, 0.0, 1.0);
    constexpr double phaseStep = 0.522027979271504;   // 997 Hz at 12 kHz
    double phase = 0.0;

    std::vector<float> curve;
    curve.reserve (2 * transferPoints);
    for (int k = 0; k < transferPoints; ++k)
    {
        if (shouldStop && shouldStop())
            return {};
        const double inputDb = -60.0 + 2.0 * k;
        const double level = std::pow (10.0, inputDb / 20.0) * trim;
        double sum = 0.0;
        for (int n = 0; n < 1200; ++n)
        {
            float l = (float) (level * drive * std::sin (phase)), r = l;
            phase += phaseStep;
            if (phase >= 2.0 * std::numbers::pi)
                phase -= 2.0 * std::numbers::pi;
            machine->processSample (l, r, true);
            // The first 780 of 1200 samples are discarded. They cover the 300-sample head distance
            // at 12 kHz and let the new level settle; the last 420 span about 35 cycles.
            if (n >= 780)
                sum += (double) l * l;
        }
        const double rms = std::sqrt (sum / 420.0);
        // The square root of 2 turns RMS back into sine peak, the unit of level. At full mix and
        // drive 1, an RMS of 0.0707 shows as 0.1, or -20 dB.
        const double shown = std::sqrt (2.0) * (blend * rms / drive + (1.0 - blend) * level / std::sqrt (2.0));
        curve.push_back ((float) inputDb);
        curve.push_back (toDb (shown));
    }

    // If the first output reads -58 dB the offset is 2, and every output drops by 2 dB.
    const float offset = curve[1] + 60.0f;
    for (size_t i = 1; i < curve.size(); i += 2)
        curve[i] -= offset;
    return curve;
}
} // namespace jx::tape
