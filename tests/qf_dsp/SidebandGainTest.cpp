/*
 * Pins the curve of sidebandGain: -34 + 28 * mix in dB, so 0.2 gives -28.4, with mix held at 1 and
 * a jump to true silence at zero, below it and for NaN.
 */
#include "plugins/qf/dsp/SidebandGain.h"

#include <gtest/gtest.h>

#include <limits>

using jx::qf::sidebandGain;

TEST (SidebandGain, LinearInDecibelsFromMinus34ToMinus6AndSilentAtZero)
{
    struct Case { double mix; double gain; };
    const Case cases[] = {
        { 0.0, 0.0 },
        { 0.2, 0.038019 },      // -28.4 dB
        { 1.0, 0.501187 },      // -6 dB
        { 1.5, 0.501187 },      // held at full
        { -0.3, 0.0 },
        { std::numeric_limits<double>::quiet_NaN(), 0.0 },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (sidebandGain (c.mix), c.gain, 5.0e-7) << c.mix;

    EXPECT_NEAR (20.0 * std::log10 (sidebandGain (1.0e-9)), -34.0, 1.0e-6) << "just above 0";
}
