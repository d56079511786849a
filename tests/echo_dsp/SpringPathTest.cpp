/*
 * Renders the same input through the baseline and AVX2 spring paths and bounds the largest
 * difference between them, first on bare tanks, then on tanks with broken cells, then on whole
 * engines. The two sides of a pair are set up alike, fed in lockstep from one shared noise
 * generator and compared sample by sample. The path is chosen before prepare. Where the processor
 * cannot run AVX2 the tests skip, since there would be nothing to compare.
 */
#include "plugins/echo/dsp/EchoEngine.h"
#include "plugins/echo/dsp/SpringTank.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

using namespace jx::echo;

namespace
{
// The vector path groups the chains' sums differently and takes its own log cosh at the input:
// last-bit differences. The delay lines keep single-precision samples, so most of them vanish
// there; now and then one moves a stored sample by one float step (about 1e-8 of the loop's
// level). 1e-7 is -140 dBFS.
constexpr double allowedDifference = 1.0e-7;

std::unique_ptr<SpringTank> tankOn (SpringPath path, double rate, const SpringTankSettings& settings)
{
    auto tank = std::make_unique<SpringTank>();
    tank->setPath (path);
    tank->prepare (rate, fourCharacters ("JXEC"));
    // There is no reset after the settings, so the glides towards them run during the render and
    // are part of the comparison.
    tank->setSettings (settings);
    return tank;
}

// Bursts of tone and noise at changing levels, loud enough to reach the input saturation, with
// gaps the tank rings into.
double programme (int i, double rate, std::uint32_t& noise)
{
    // Unsigned arithmetic wraps modulo 2^32 by definition, so the sequence repeats exactly from a
    // given seed. The caller's state advances with each call: call once per sample and give both
    // paths the same result.
    noise = noise * 1664525u + 1013904223u;
    // The top 24 bits, 0 to 16777215, divided by 2^23 and shifted down by one give a value from -1
    // up to just below 1.
    const double white = (double) (noise >> 8) / 8388608.0 - 1.0;
    const double seconds = i / rate;
    // Sound fills the first 0.15 s of every half second, and the gain climbs over a 1.5 s cycle:
    // at 0.1 s the level is 0.15, at 0.6 s 0.9 and at 1.1 s 1.65, while at 0.3 s it is zero.
    const double level = std::fmod (seconds, 0.5) < 0.15 ? 1.5 * std::fmod (seconds, 1.5) : 0.0;
    return level * (0.6 * std::sin (2.0 * std::numbers::pi * 430.0 * seconds) + 0.4 * white);
}

struct PathCase
{
    std::string name;
    SpringTankSettings settings;
    double rate = 48000.0;
};

// Starts from the defaults, so a case spells out only what it changes. The parameter is a plain
// function pointer, which a lambda converts to only if it captures nothing.
SpringTankSettings with (void (*change) (SpringTankSettings&))
{
    SpringTankSettings s;
    change (s);
    return s;
}
} // namespace

TEST (SpringPath, TheVectorPathRendersTheBaselineWithinRounding)
{
    if (runnableSpringPath (SpringPath::avx2) != SpringPath::avx2)
        GTEST_SKIP() << "this processor runs the in-order chains only";

    const PathCase cases[] {
        { "defaults", {} },
        { "tension 0", with ([] (SpringTankSettings& s) { s.decaySeconds = 1.2f; s.dampingHz = 4200.0f; s.size = 0.45f; }) },
        { "tension 1", with ([] (SpringTankSettings& s) { s.decaySeconds = 3.4f; s.dampingHz = 6600.0f; s.size = 0.45f; }) },
        { "longest decay, brightest", with ([] (SpringTankSettings& s) { s.decaySeconds = 6.0f; s.dampingHz = 18000.0f; s.chirpHz = 9000.0f; }) },
        { "width 0", with ([] (SpringTankSettings& s) { s.width = 0.0f; }) },
        { "width 1.5, full modulation", with ([] (SpringTankSettings& s) { s.width = 1.5f; s.modulation = 1.0f; s.coupling = 1.0f; }) },
        { "no dispersion", with ([] (SpringTankSettings& s) { s.dispersion = 0.0f; }) },
        { "full dispersion, smallest", with ([] (SpringTankSettings& s) { s.dispersion = 1.0f; s.size = 0.0f; s.chirpHz = 500.0f; }) },
        { "drive 12, largest", with ([] (SpringTankSettings& s) { s.drive = 12.0f; s.size = 1.0f; }) },
        { "drive 0 (gliding down from 1)", with ([] (SpringTankSettings& s) { s.drive = 0.0f; }) },
        { "drive 0.5", with ([] (SpringTankSettings& s) { s.drive = 0.5f; }) },
        { "44.1 kHz", {}, 44100.0 },
        { "96 kHz, full dispersion", with ([] (SpringTankSettings& s) { s.dispersion = 1.0f; }), 96000.0 },
    };

    double worstOfAll = 0.0;
    for (const auto& c : cases)
    {
        auto inOrder = tankOn (SpringPath::baseline, c.rate, c.settings);
        auto lanes = tankOn (SpringPath::avx2, c.rate, c.settings);
        // Without this, a tank that fell back to the baseline would be compared with its own kind
        // and pass.
        ASSERT_EQ (lanes->pathInUse(), SpringPath::avx2);

        std::uint32_t noise = 1;
        double worst = 0.0, peak = 0.0;
        // One and a half seconds cover one full gain cycle with its three bursts: 72000 samples at
        // 48 kHz, 66150 at 44.1 kHz.
        const int length = (int) (1.5 * c.rate);
        for (int i = 0; i < length; ++i)
        {
            const double x = programme (i, c.rate, noise);
            const auto a = inOrder->process (x, -0.7 * x);
            const auto b = lanes->process (x, -0.7 * x);
            worst = std::max ({ worst, std::abs (a.left - b.left), std::abs (a.right - b.right) });
            peak = std::max (peak, std::abs (a.left));
        }

        EXPECT_GT (peak, 1.0e-3) << c.name << ": the tank rang";
        EXPECT_LT (worst, allowedDifference) << c.name;
        EXPECT_EQ (inOrder->faults(), lanes->faults()) << c.name;
        worstOfAll = std::max (worstOfAll, worst);
    }

    // The floor keeps log10 away from zero when the paths agree bit for bit; that case records
    // -6000 dB.
    RecordProperty ("largest difference (dBFS)", std::to_string (20.0 * std::log10 (std::max (worstOfAll, 1.0e-300))));
}

TEST (SpringPath, ABrokenSpringIsClearedAlikeOnBothPaths)
{
    if (runnableSpringPath (SpringPath::avx2) != SpringPath::avx2)
        GTEST_SKIP() << "this processor runs the in-order chains only";

    for (auto broken : { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
    {
        auto inOrder = tankOn (SpringPath::baseline, 48000.0, {});
        auto lanes = tankOn (SpringPath::avx2, 48000.0, {});
        std::uint32_t noise = 7;
        double worst = 0.0;

        for (int i = 0; i < 24000; ++i)
        {
            // The input stops at sample 4800, so the cells are broken 1200 samples later, when
            // only stored sound is left. Both tanks get the same bad cells in springs 1 and 2, and
            // spring 0 is left alone.
            if (i == 6000)
                for (auto* tank : { inOrder.get(), lanes.get() })
                {
                    tank->spring (1).ringC.entry()[5] = broken;
                    tank->spring (2).ringB.entry()[AllpassRing::slot (31)] = broken;
                }

            const double x = i < 4800 ? programme (i, 48000.0, noise) : 0.0;
            const auto a = inOrder->process (x, x);
            const auto b = lanes->process (x, x);
            ASSERT_TRUE (std::isfinite (b.left) && std::isfinite (b.right)) << i;
            worst = std::max ({ worst, std::abs (a.left - b.left), std::abs (a.right - b.right) });
        }

        EXPECT_GT (lanes->faults(), 0u);
        EXPECT_EQ (inOrder->faults(), lanes->faults());
        EXPECT_LT (worst, allowedDifference);
    }
}

TEST (SpringPath, TheEngineRendersTheBaselineWithinAFloatStep)
{
    if (runnableSpringPath (SpringPath::avx2) != SpringPath::avx2)
        GTEST_SKIP() << "this processor runs the baseline only";

    // The engine hands out single-precision samples: a last-bit difference shows as at most one
    // float step of the output (2.4e-7 below 4), about -130 dBFS.
    constexpr double allowedStep = 3.0e-7;

    struct EngineCase
    {
        int mode;
        int arrow;
        double tension;
        double intensity;
    };
    const EngineCase cases[] {
        { 4, 0, 0.5, 0.35 }, { 4, 2, 0.5, 1.0 }, { 6, 1, 0.0, 0.6 }, { 8, 2, 1.0, 0.45 },
        { 11, 0, 0.0, 0.55 }, { 11, 1, 1.0, 0.55 }, { 12, 0, 1.0, 0.3 },
    };

    for (const auto& c : cases)
    {
        EchoSettings settings;
        settings.mode = c.mode;
        settings.arrow = (std::int8_t) c.arrow;
        settings.tension = c.tension;
        settings.intensity = c.intensity;
        settings.reverbVolume = 1.0;

        EchoEngine engines[2];
        engines[0].setPath (SpringPath::baseline);
        engines[1].setPath (SpringPath::avx2);
        for (auto& engine : engines)
        {
            engine.configure (settings);
            engine.prepare (48000.0, 512, 2);
        }

        std::uint32_t noise = 3;
        double worst = 0.0;
        std::vector<float> blocks[2][2];
        for (auto& pair : blocks)
            for (auto& channel : pair)
                channel.resize (512);

        // 188 blocks of 512 are 96256 samples, about two seconds. The buffers are refilled for
        // each block because process writes its output over them.
        for (int b = 0; b < 188; ++b)
        {
            for (int i = 0; i < 512; ++i)
            {
                const int k = b * 512 + i;
                // Sample 20000 is index 32 of block 39 and lies at 0.417 s, in a gap between
                // bursts. The noise does not advance for it, but x is made once for both engines,
                // so they stay in step.
                const double x = k == 20000 ? std::numeric_limits<double>::quiet_NaN() : programme (k, 48000.0, noise);
                for (auto& pair : blocks)
                {
                    pair[0][(size_t) i] = (float) x;
                    pair[1][(size_t) i] = (float) (0.6 * x);
                }
            }

            for (int e = 0; e < 2; ++e)
            {
                float* channels[] { blocks[e][0].data(), blocks[e][1].data() };
                engines[e].process (channels, 2, 512);
            }

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                    worst = std::max (worst, (double) std::abs (blocks[0][ch][(size_t) i] - blocks[1][ch][(size_t) i]));
        }

        EXPECT_LT (worst, allowedStep) << "mode " << c.mode << ", arrow " << c.arrow << ", tension " << c.tension;
    }
}
