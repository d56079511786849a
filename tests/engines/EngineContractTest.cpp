// Every engine on the one contract, driven only through it (as a strip or multi-slot holder
// does): the latency prepare reports, a reset that plays what a freshly prepared engine plays,
// mono as well as stereo, and meters that read a finite, non-negative gain reduction.
#include "plugins/fet/dsp/FetEngine.h"
#include "plugins/kiv/dsp/ProgramEqEngine.h"
#include "plugins/mu/dsp/MuEngine.h"
#include "plugins/ostrel/dsp/CurveEngine.h"
#include "plugins/opto/dsp/OptoEngine.h"
#include "plugins/pre/dsp/PreampCircuit.h"
#include "plugins/qf/dsp/ExciterEngine.h"
#include "plugins/tape/dsp/TapeEngine.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
// The signal lengths used below are no multiples of this, so each run ends on a short block: 4800
// samples make 18 full blocks and one of 192.
constexpr int blockSize = 256;

// A loud low tone with bursts, left and right apart: something for every engine to work on.
std::vector<float> signal (int channel, int length)
{
    std::vector<float> x ((size_t) length);
    for (int i = 0; i < length; ++i)
    {
        const double t = i / rate;
        // Each 100 ms starts with 20 ms at full level, then falls to a fifth, about 14 dB down, so
        // that level-dependent engines have to attack and release.
        const double burst = std::fmod (t, 0.1) < 0.02 ? 1.0 : 0.2;
        x[(size_t) i] = (float) (0.8 * burst * std::sin (2.0 * 3.141592653589793 * (90.0 + 40.0 * channel) * t));
    }
    return x;
}

// Processes in place. The length comes from channel 0 and both pointers are formed even for mono,
// so channels must hold two vectors of equal length.
template <typename Engine>
void run (Engine& engine, std::vector<std::vector<float>>& channels, int numChannels)
{
    const int length = (int) channels[0].size();
    for (int start = 0; start < length; start += blockSize)
    {
        const int n = std::min (blockSize, length - start);
        float* pointers[2] = { channels[0].data() + start, channels[1].data() + start };
        engine.process (pointers, numChannels, n);
    }
}

template <typename Engine>
class EngineContract : public ::testing::Test
{
};

using Engines = ::testing::Types<jx::opto::OptoEngine, jx::pre::PreampCircuit, jx::kiv::ProgramEqEngine,
                                 jx::fet::FetEngine, jx::mu::MuEngine, jx::tape::TapeEngine, jx::qf::ExciterEngine,
                                 jx::ostrel::CurveEngine>;
TYPED_TEST_SUITE (EngineContract, Engines);

TYPED_TEST (EngineContract, ResetPlaysWhatAFreshlyPreparedEngineWould)
{
    // Fails at compile time, before any engine runs, if a listed type does not meet the contract.
    static_assert (jx::EngineContract<TypeParam>);
    const typename TypeParam::Settings settings {};

    auto used = std::make_unique<TypeParam>();
    used->configure (settings);
    const int latency = used->prepare (rate, blockSize, 2);
    EXPECT_GE (latency, 0);

    // A quarter of a second with three bursts, so that reset has real signal history to clear.
    std::vector<std::vector<float>> past { signal (0, 12000), signal (1, 12000) };
    run (*used, past, 2);
    used->reset();
    // The settings go in again after reset, so both engines have been configured with the same
    // values before they play.
    used->configure (settings);

    auto fresh = std::make_unique<TypeParam>();
    fresh->configure (settings);
    EXPECT_EQ (fresh->prepare (rate, blockSize, 2), latency);

    std::vector<std::vector<float>> a { signal (0, 4800), signal (1, 4800) };
    // Copied before the runs, because run overwrites its input.
    auto b = a;
    run (*used, a, 2);
    run (*fresh, b, 2);

    // Comparing bits is stricter than comparing floats: it tells -0.0 from 0.0, and it lets
    // identical NaNs match instead of failing.
    for (size_t ch = 0; ch < 2; ++ch)
        for (size_t i = 0; i < a[ch].size(); ++i)
            ASSERT_EQ (std::bit_cast<std::uint32_t> (a[ch][i]), std::bit_cast<std::uint32_t> (b[ch][i]))
                << "channel " << ch << ", sample " << i;
}

TYPED_TEST (EngineContract, MonoAndStereoGiveFiniteOutputAndMeters)
{
    for (const int numChannels : { 1, 2 })
    {
        SCOPED_TRACE (numChannels == 1 ? "mono" : "stereo");
        auto engine = std::make_unique<TypeParam>();
        engine->configure ({});
        engine->prepare (rate, blockSize, numChannels);

        std::vector<std::vector<float>> x { signal (0, 9600), signal (1, 9600) };
        // Taken before the run, so that a write to the second channel during a mono call can be
        // detected.
        const auto untouchedRight = x[1];
        run (*engine, x, numChannels);

        for (int ch = 0; ch < numChannels; ++ch)
            for (const float sample : x[(size_t) ch])
                ASSERT_TRUE (std::isfinite (sample));
        if (numChannels == 1)
            EXPECT_EQ (x[1], untouchedRight) << "a mono call leaves the second channel alone";

        // The finite check is needed beside the sign check, since positive infinity would pass the
        // latter.
        const auto meters = engine->meters();
        EXPECT_TRUE (std::isfinite (meters.gainReductionDb));
        EXPECT_GE (meters.gainReductionDb, 0.0f);
    }
}
} // namespace
