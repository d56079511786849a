/*
 * Allocates and clears the storage behind the delay line and the allpass ring, and draws the
 * targets of the random walk, while the per-sample work stays inline in the header.
 */
#include "SpringParts.h"

#include <algorithm>

namespace jx::echo
{
void SpringDelay::prepare (int samples)
{
    length = std::max (16, samples);
    longest = length - 3;
    buffer.assign ((size_t) length + 1, 0.0f);
    writeIndex = 0;
}

void SpringDelay::clear() noexcept
{
    std::fill (buffer.begin(), buffer.end(), 0.0f);
    writeIndex = 0;
}

//==============================================================================
void AllpassRing::prepare (int ringLength)
{
    length = std::max (1, ringLength);
    constexpr std::uintptr_t alignment = 32;
    states.assign ((size_t) length * sections + alignment / sizeof (double), 0.0);
    const auto address = reinterpret_cast<std::uintptr_t> (states.data());
    // Doubles to skip up to the next 32-byte boundary: an address 16 past one gives 2. The spare
    // doubles allocated above leave room for this.
    start = (size_t) ((alignment - address % alignment) % alignment) / sizeof (double);
    index = 0;
}

void AllpassRing::clear() noexcept
{
    std::fill (states.begin(), states.end(), 0.0);
    index = 0;
}

//==============================================================================
void RandomWalk::start (double sampleRate, std::uint32_t walkSeed) noexcept
{
    rate = sampleRate;
    seed = state = walkSeed;
    from = target = current = 0.0;
    count = 0;
    hold = 1;
    pickTarget();
}

void RandomWalk::pickTarget() noexcept
{
    constexpr double scale = 2.0 / 16777215.0;   // 24 bits to -1 .. 1
    const auto x = xorshift32 (state);
    target = (double) (x >> 8) * scale - 1.0;
    auto y = xorshift32 (x);
    // Xorshift never leaves zero, so a zero state would freeze the walk.
    if (y == 0)
        y = 0x6d2b79f5u;
    state = y;
    const double u = (double) (y >> 8) * scale - 1.0;
    // u from -1 to 1 maps to 0.15 to 0.6 s, or 7200 to 28800 samples at 48 kHz.
    hold = std::max (2, (int) std::lround (rate * (0.15 + 0.45 * (0.5 * u + 0.5))));
}
} // namespace jx::echo
