#pragma once

#include <cstdint>
#include <vector>

namespace jx::tape
{
/** What one position of tape holds: the recorded pair, the machine's input pair (for splice
    matching and the unrecorded path) and the record envelope. */
struct TapeFrame
{
    float recordedLeft = 0.0f, recordedRight = 0.0f, dryLeft = 0.0f, dryRight = 0.0f, envelope = 0.0f;
};

/**
    The loop of tape between the write head (one position per host sample) and the read head
    (moving at the tape's speed ratio). When the heads drift too far apart the read head splices
    to a well-matching position with a raised-cosine crossfade; in steady play it is pulled back
    to the nominal distance, which is the machine's latency.
*/
class TapeReadHead
{
public:
    /** Sizes the ring for the rate (allocates) and resets. */
    void prepare (double sampleRate);
    void reset() noexcept;

    void write (const TapeFrame& frame) noexcept { ring[writeIndex] = frame; }

    /** The tape under the read head, crossfaded into the splice target while a splice runs. */
    TapeFrame read() const noexcept;

    /** Moves both heads one sample at a speed ratio (0..4) and decides splices. */
    void advance (double ratio, bool transportEngaged) noexcept;

    /** The position near distance h behind the write head where the input best matches what the
        head plays now. */
    double findSplice (double distance) const noexcept;

    double headDistance (double position) const noexcept;
    double wrapPosition (double position) const noexcept;

    int nominalDistance() const noexcept { return distance; }
    int ringLength() const noexcept { return (int) ring.size(); }
    int spliceLength() const noexcept { return splice; }
    int nearLimit() const noexcept { return nearLimitSamples; }
    int farLimit() const noexcept { return farLimitSamples; }
    bool isSplicing() const noexcept { return splicing; }
    double readPosition() const noexcept { return position; }
    std::uint32_t writePosition() const noexcept { return writeIndex; }

private:
    TapeFrame readAt (double p) const noexcept;
    float dryAt (double p, bool right) const noexcept;
    void startSplice (double target) noexcept;

    double sampleRate = 48000.0;
    std::vector<TapeFrame> ring;
    int distance = 1200, farLimitSamples = 0, nearLimitSamples = 0, splice = 32, settle = 0;
    std::uint32_t writeIndex = 0;
    double position = 0.0, spliceTarget = 0.0;
    bool splicing = false;
    int spliceCounter = 0, steadyCounter = 0;
};
} // namespace jx::tape
