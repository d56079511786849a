#include "plugins/opto/dsp/OptoEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

using namespace jx::opto;

namespace
{
struct Run
{
    std::vector<float> left, right;
};

// numBlocks of 256 of a tone at the given level, through the engine configured every block as
// its holder does.
Run play (OptoEngine& engine, const OptoEngineSettings& settings, float level, int numBlocks, int start = 0)
{
    Run run;
    for (int b = 0; b < numBlocks; ++b)
    {
        engine.configure (settings);
        std::vector<float> l (256), r (256);
        for (int i = 0; i < 256; ++i)
        {
            const double t = (double) (start + b * 256 + i) / 48000.0;
            l[(size_t) i] = (float) (level * std::sin (2.0 * std::numbers::pi * 220.0 * t));
            r[(size_t) i] = 0.7f * l[(size_t) i];
        }
        float* block[] = { l.data(), r.data() };
        engine.process (block, 2, 256);
        run.left.insert (run.left.end(), l.begin(), l.end());
        run.right.insert (run.right.end(), r.begin(), r.end());
    }
    return run;
}
} // namespace

// A reset (which a slot holder calls on the audio thread) leaves the engine exactly as a fresh
// prepare would, whatever ran before: overload memory, a model change mid-fade, other ramps.
TEST (OptoEngine, ResetPlaysWhatAFreshlyPreparedEngineWould)
{
    OptoEngineSettings settings;
    settings.peakReduction = 90.0f;
    settings.slot = { 1, 4, 0.5f };

    OptoEngine used, fresh;
    used.configure (settings);
    used.prepare (48000.0, 256, 2);
    play (used, settings, 0.9f, 60);

    auto changed = settings;
    changed.slot = { 0, 2, 0.0f };
    changed.drive = 2.0f;
    play (used, changed, 0.9f, 2);
    ASSERT_TRUE (used.slots().isFading());

    used.configure (settings);
    used.reset();
    fresh.configure (settings);
    fresh.prepare (48000.0, 256, 2);

    const auto a = play (used, settings, 0.5f, 40);
    const auto b = play (fresh, settings, 0.5f, 40);
    EXPECT_EQ (a.left, b.left);
    EXPECT_EQ (a.right, b.right);
    EXPECT_EQ (used.meters().gainReductionDb, fresh.meters().gainReductionDb);
}
