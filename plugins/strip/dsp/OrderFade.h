#pragma once

namespace jx::strip
{
/**
    A change of the slot order, made without a click: the output dips to the latency-aligned dry
    signal over the fade time, the order changes while only the dry signal is heard, and the
    chain's output returns over the fade time.

    The chain runs a whole block in one order, so the switch waits for a block boundary: once the
    output is fully dry it stays dry to the end of that block, the new order starts with the next
    block, and the output stays dry until the chain's latency has passed, so its delay lines hold
    only what the new order made; only then does the wet signal fade back in. (Fading back within
    the block that still ran the old order, or while the old order's samples still leave the
    chain, would step when they give way.)

    A further change while fading to dry is taken at the turning point; one made while fading back
    starts a fresh fade after this one ends.
*/
class OrderFade
{
public:
    enum State { idle = 0, toDry = 1, holdingDry = 2, backToWet = 3 };

    /** Rate for the fade time, the chain's latency in samples (how long the old order's samples
        take to leave it); stands idle at `order`, without a fade. */
    void prepare (double sampleRate, int order, int chainLatency = 0, double fadeSeconds = 0.03) noexcept;

    /** Once per block, before the chain runs: the order asked for now. Returns the order the
        chain runs this block. */
    int beginBlock (int requestedOrder) noexcept;

    /** After the chain: each of the numChannels channels becomes level x dry + (1 - level) x
        itself while a fade runs; nothing while idle. */
    void process (float* const* channels, const float* const* alignedDry, int numChannels, int numSamples) noexcept;

    int currentOrder() const noexcept { return order; }
    State state() const noexcept { return phase; }
    float level() const noexcept { return dryLevel; }
    bool isIdle() const noexcept { return phase == idle; }

private:
    int order = 0;
    int requested = 0;
    State phase = idle;
    float dryLevel = 0.0f;
    float step = 1.0f;
    int latency = 0;
    int flushing = 0;   // samples the new order still plays the old order's delayed output
};
} // namespace jx::strip
