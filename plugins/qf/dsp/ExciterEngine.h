#pragma once

#include "plugins/qf/dsp/ExciterChannel.h"
#include "shell/dsp/EngineContract.h"
#include "shell/dsp/Oversampler.h"

#include <array>

namespace jx::qf
{
/** The exciter engine's meters after a block. */
struct ExciterEngineMeters : EngineMeters   // gainReductionDb: the girth limiter's
{
    float sideDb = -60.0f;      // injected sideband relative to the input, dB (floor -60)
    float stress = 0.0f;        // generator stress, 0..3
};

/**
    The exciter as one engine: two exciter channels (left, right) at twice the host rate below
    88.2 kHz. A mono layout leaves the right channel at rest.
*/
class ExciterEngine
{
public:
    using Settings = ExciterConfig;
    using Meters = ExciterEngineMeters;

    /** Allocates; configure first (the channels are seated and configured from those settings).
        Returns the oversampling latency to the nearest sample (latency() is exact). */
    int prepare (double sampleRate, int maximumBlockSize, int numChannels);

    void reset() noexcept;
    void configure (const Settings& settings) noexcept;

    /** numSamples (at most the prepared block) of numChannels (1 or 2), in place. */
    void process (float* const* channels, int numChannels, int numSamples) noexcept;

    Meters meters() const noexcept { return lastMeters; }

    float latency() const noexcept { return oversampler.latency(); }
    int oversamplingFactor() const noexcept { return oversampler.factor(); }
    const ExciterChannel& channel (int index) const noexcept { return channels[(size_t) (index > 0 ? 1 : 0)]; }

private:
    void updateMeters (int numChannels) noexcept;

    Settings settings;
    std::array<ExciterChannel, 2> channels;
    Oversampler oversampler;
    bool prepared = false;
    Meters lastMeters;
};

static_assert (EngineContract<ExciterEngine>);
} // namespace jx::qf
