/*
 * Checks two transitions of the echo engine sample by sample: one non-finite input sample, and a
 * switch from a spring mode to a mode without the tank. In the first, two engines with equal
 * settings get programs that differ in a single sample, and their outputs must match exactly. In
 * the second, one engine is run three times without being prepared again, so its state carries
 * from run to run.
 */
#include "EchoTestSupport.h"

#include <gtest/gtest.h>

#include <limits>
#include <numbers>

using namespace jx::echo;
using namespace jx::echo::test;

TEST (EchoFaults, ABrokenSampleIsSilenceToTheLoopAndTheEchoCarriesOn)
{
    const double broken[] { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity() };

    for (double bad : broken)
    {
        auto s = steadySettings (11);
        s.intensity = 0.6;
        s.reverbVolume = 0.5;
        s.rate = 1.0;
        auto engine = preparedEngine (s);
        auto clean = preparedEngine (s);

        std::vector<double> program ((size_t) (rate * 0.6), 0.0);
        for (size_t i = 0; i < 2400; ++i)
            program[i] = 0.5 * std::sin (2.0 * std::numbers::pi * 300.0 * (double) i / rate);
        auto poisoned = program;
        // At 300 Hz sample 1200 falls at 7.5 cycles, where the sine is zero but for rounding;
        // writing 0.0 makes the reference exactly silent there, as the exact comparison needs.
        program[1200] = 0.0;
        poisoned[1200] = bad;

        const auto heard = run (*engine, poisoned);
        const auto reference = run (*clean, program);

        // The broken sample reads as silence: the echo is the one of the repaired program.
        for (size_t i = 0; i < heard.size(); ++i)
            ASSERT_EQ (heard[i], reference[i]) << i;
        // Two silent outputs would match as well, so the last 100 ms, long after the 50 ms burst,
        // must still carry echo.
        EXPECT_GT (rms (heard, heard.size() - 4800, heard.size()), 1.0e-3);

        for (int lane = 0; lane < 2; ++lane)
            for (std::int64_t cell = 0; cell < TapeLoop::cells; ++cell)
                ASSERT_TRUE (std::isfinite (engine->loop().cellValue (lane, cell)));
    }
}

TEST (EchoFaults, LeavingTheSpringModesFadesTheTankOutInsteadOfCuttingIt)
{
    auto s = steadySettings (7);
    s.echoVolume = 0.0;   // only the tank is heard
    s.reverbVolume = 1.0;
    auto engine = preparedEngine (s);

    std::vector<double> burst ((size_t) (rate * 0.3), 0.0);
    for (size_t i = 0; i < 4800; ++i)
        burst[i] = 0.5 * std::sin (2.0 * std::numbers::pi * 400.0 * (double) i / rate);
    const auto ringing = run (*engine, burst);
    const double level = rms (ringing, ringing.size() - 480, ringing.size());
    ASSERT_GT (level, 1.0e-3) << "the tank still rings";

    s.mode = 1;
    engine->configure (s);
    const auto fading = run (*engine, std::vector<double> ((size_t) (rate * 0.3), 0.0));

    // No step where the mode changed: the first sample carries on from the last.
    EXPECT_LT (std::abs (fading[0] - ringing.back()), 0.1 * level);
    EXPECT_NEAR (engine->springEnable(), 0.0, 1.0e-4);

    // Once faded, the tank stops: nothing more comes out and it no longer runs.
    const double energy = engine->tank().energy();
    const auto after = run (*engine, std::vector<double> (4800, 0.0));
    for (double y : after)
        ASSERT_EQ (y, 0.0);
    EXPECT_EQ (engine->tank().energy(), energy);
}
