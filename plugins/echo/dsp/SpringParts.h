#pragma once

#include "shell/dsp/IntegerMix.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace jx::echo
{
/** A value that glides towards its target by a fixed share each sample (one-pole smoothing). */
struct Smoother
{
    double coefficient = 1.0;
    double current = 0.0;
    double target = 0.0;

    double step() noexcept { return current += (target - current) * coefficient; }
    void snap() noexcept { current = target; }
    void setTime (double seconds, double rate) noexcept { coefficient = 1.0 - std::exp (-1.0 / (rate * seconds)); }
};

/** Four characters packed into a number, the first in the most significant byte ("JXEC"). */
[[nodiscard]] constexpr std::uint32_t fourCharacters (const char (&text)[5]) noexcept
{
    return ((std::uint32_t) (unsigned char) text[0] << 24) | ((std::uint32_t) (unsigned char) text[1] << 16)
         | ((std::uint32_t) (unsigned char) text[2] << 8) | (std::uint32_t) (unsigned char) text[3];
}

/** One spring's circular delay line of single-precision samples. */
class SpringDelay
{
public:
    void prepare (int length);
    void clear() noexcept;

    /** The sample `delay` samples ago (1 .. length − 3), linearly interpolated. */
    double read (double delay) const noexcept;

    /** Stores a sample, held to ±32 (a non-finite one as 0). */
    void write (double value) noexcept;

    // For reads done elsewhere the same way (several at once): the samples with the copy of the
    // first one past the end, their count, the longest delay a read takes, and where the next
    // sample goes.
    const float* samples() const noexcept { return buffer.data(); }
    int size() const noexcept { return length; }
    double longestDelay() const noexcept { return longest; }
    int writePosition() const noexcept { return writeIndex; }

private:
    std::vector<float> buffer;   // `length` samples and a copy of the first, so a read never wraps between its two
    double longest = 13.0;
    int length = 16;
    int writeIndex = 0;
};

/**
    The states of one chain of 32 first-order allpass sections, kept `length` times over: the chain
    runs on entry `index` and moves to the next entry each sample, so every section acts as
    (f + z^-length) / (1 + f z^-length), stretching the dispersion.

    Within an entry the chain is stored as four runs of eight sections side by side: section k
    sits at `slot (k)`, so one 32-byte load holds the same step of all four runs. Entries start
    on 32-byte boundaries.
*/
class AllpassRing
{
public:
    static constexpr int sections = 32;
    static constexpr int runs = 4;
    static constexpr int runLength = sections / runs;

    static constexpr int slot (int section) noexcept { return (section % runLength) * runs + section / runLength; }

    void prepare (int length);
    void clear() noexcept;

    double* entry() noexcept { return states.data() + start + (size_t) index * sections; }
    void advance() noexcept { index = index + 1 < length ? index + 1 : 0; }
    int size() const noexcept { return length; }

private:
    std::vector<double> states;   // with room to start the first entry on a 32-byte boundary
    size_t start = 0;
    int length = 1;
    int index = 0;
};

/** A slow random drift: smoothstep glides between random targets held 0.15 .. 0.6 s apart. */
class RandomWalk
{
public:
    void start (double rate, std::uint32_t seed) noexcept;
    /** The walk's value for this sample, in -1 .. 1. */
    double step() noexcept;

private:
    void pickTarget() noexcept;

    double rate = 48000.0;
    std::uint32_t seed = 1, state = 1;
    double from = 0.0, target = 0.0, current = 0.0;
    int count = 0, hold = 1;
};

//==============================================================================
// Called for every spring on every sample: defined here so the tank's loop can inline them.
inline double SpringDelay::read (double delay) const noexcept
{
    double position = (double) writeIndex - std::clamp (delay, 1.0, longest);

    if (position < 0.0)
        position += length;

    const int i = std::min ((int) position, length - 1);
    const double before = buffer[(size_t) i];
    return before + (position - i) * ((double) buffer[(size_t) i + 1] - before);
}

inline void SpringDelay::write (double value) noexcept
{
    const float held = std::isfinite (value) ? (float) std::clamp (value, -32.0, 32.0) : 0.0f;
    buffer[(size_t) writeIndex] = held;
    if (writeIndex == 0)
        buffer[(size_t) length] = held;
    writeIndex = writeIndex + 1 < length ? writeIndex + 1 : 0;
}

inline double RandomWalk::step() noexcept
{
    if (count >= hold)
    {
        from = current = target;
        count = 0;
        pickTarget();
    }

    const double b = hold > 1 ? (double) count / (double) (hold - 1) : 1.0;
    ++count;
    current = from + (target - from) * b * b * (3.0 - 2.0 * b);
    return current;
}
} // namespace jx::echo
