/*
 * Steps a MuStage by one sample with the sidechain maths written out in full. All state lives in
 * the wrapped stage, which has to be prepared before the first call. process() glides the bias,
 * runs the signal path and passes its output to sidechain(), whose control voltage acts on the
 * next sample.
 */
#pragma once

#include "plugins/mu/dsp/MuStage.h"
#include "shell/dsp/FastMath.h"

#include <algorithm>
#include <cmath>

namespace mutest
{
/**
    A stage stepped by the model as written: every exponential and logarithm of the sidechain
    through fastExp2 / fastLog2, every quotient a division. The stage itself takes shortcuts on
    its feedback loop; this is what they must stay close to.
*/
struct ReferenceStage
{
    jx::mu::MuStage stage;

    // The clamp keeps the result finite, at most about 1e26.
    static double exp (double h) { return jx::fastExp2 (std::clamp (h, -60.0, 60.0) * 1.4426950408889634); }
    static double softplus (double h) { return jx::fastLog2 (exp (h) + 1.0) * 0.6931471805599453; }

    double sidechain (double s)
    {
        auto& c = stage.sidechain;

        if (c.hpfCoefficient > 0.0)
        {
            c.hpfState += (s - c.hpfState) * c.hpfCoefficient;
            s -= c.hpfState;
        }

        const double x = s * c.inputScale * c.sidechainGain;
        const double t = (c.thresholdBase + 0.1) * 12.2 * c.supplyTrim;
        // The difference of two softplus terms as one logarithm: close to zero while x stays
        // within +-t, then rising by 8.4 per unit. For a large t, x = t + 5 gives about 42.
        const double rect = jx::fastLog2 ((exp (x - t) + 1.0) / (exp (-x - t) + 1.0)) * 0.6931471805599453 * 8.4;
        const double d = (std::abs (std::clamp (rect, -100.0, 100.0)) - c.c1Volts) * 10.0 / 0.6 - 10.0;
        const double charge = softplus (d) * 0.000375;
        const double current = charge - softplus (charge * 10.0 * 2.0 - 10.0) * 0.05 + stage.gridCurrent;

        const double g1 = 1.0 / c.r1;
        const double g2 = c.r2 > 0.0 ? 1.0 / c.r2 : 0.0;
        const double g3 = c.r3 > 0.0 ? 1.0 / c.r3 : 0.0;
        const double k = c.sidechainDt / c.c1;
        // An implicit step: the new voltage is solved for, so the divisor stays above 1. It uses
        // the old c2 and c3 voltages, and those then follow the new c1, so the order matters.
        c.c1Volts = ((c.c2Volts * g2 + current + c.c3Volts * g3) * k + c.c1Volts) / ((g2 + g1 + g3) * k + 1.0);

        if (g2 > 0.0)
        {
            const double k2 = c.sidechainDt / 8.0e-6 * g2;
            c.c2Volts = (k2 * c.c1Volts + c.c2Volts) / (k2 + 1.0);
        }

        if (g3 > 0.0)
        {
            const double k3 = c.sidechainDt / 2.0e-5 * g3;
            c.c3Volts = (k3 * c.c1Volts + c.c3Volts) / (k3 + 1.0);
        }

        return stage.gridBias - c.c1Volts;
    }

    double process (double x)
    {
        auto& s = stage;

        if (s.gridBias < s.gridBiasTarget || s.gridBias > s.gridBiasTarget)
        {
            s.gridBias += (s.gridBiasTarget - s.gridBias) * s.gridBiasCoefficient;
            const bool reached = std::abs (s.gridBiasTarget - s.gridBias) < 1.0e-4;

            if (reached)
                s.gridBias = s.gridBiasTarget;

            // Refreshed every 32 samples during a glide and once on arrival, so the values end on
            // the exact target.
            if (--s.resolveCountdown <= 0 || reached)
            {
                s.updateSmallSignal();
                s.resolveCountdown = 32;
            }
        }

        // A supply factor of 0.7 gives 0.76; the floor keeps the division below finite.
        const double d = std::max ((s.supplyFactor - 1.0) * (double) 0.8f + 1.0, 0.05);
        s.sidechain.supplyTrim = d;
        const double y = s.pushPull (x * 4.5 / d, s.controlVolts) * s.plateLoad / 9.0 * d;
        s.ironLowState += (y - s.ironLowState) * s.ironLowCoefficient;
        const double h = s.ironCore.step (s.ironLowState * s.ironAmount);
        // Only the low band passes through the core; the rest of y is added back unchanged.
        // ironAmount must not be zero.
        const double o = h / (s.ironAmount * 4354.084202950702) - s.ironLowState + y;
        s.dcState += (o - s.dcState) * s.dcCoefficient;
        const double out = o - s.dcState;
        s.controlVolts = sidechain (out);
        return out;
    }
};
} // namespace mutest
