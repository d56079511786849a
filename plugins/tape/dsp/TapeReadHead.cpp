/*
 * Keeps the tape as a ring of frames with a write index that steps one slot per sample and a
 * fractional read position that follows the speed ratio. write() fills the current slot, advance()
 * moves both heads past it and decides whether a splice must start, and read() interpolates the
 * tape under the read head. During a splice, position and spliceTarget move together while read()
 * fades from one to the other. prepare() must size the ring first, because the reading methods
 * index it directly with wrapped positions.
 */
#include "TapeReadHead.h"

#include <algorithm>
#include <cmath>

namespace jx::tape
{
namespace
{
// std::lround sends halves away from zero whatever the rounding mode: 0.025 * 44100 = 1102.5 gives
// a distance of 1103.
int roundHalfAway (double x) { return (int) std::lround (x); }
} // namespace

void TapeReadHead::prepare (double rate)
{
    sampleRate = rate;
    distance = std::max (16, roundHalfAway (0.025 * rate));
    // At 48 kHz the distance is 1200, the far limit 144000, the near limit 3600 and a splice 576
    // samples. The distance + 64 floors keep both limits beyond the nominal distance at very low
    // rates.
    farLimitSamples = std::max (distance + 64, roundHalfAway (3.0 * rate));
    nearLimitSamples = std::max (distance + 64, roundHalfAway (0.075 * rate));
    splice = std::max (32, roundHalfAway (0.012 * rate));
    settle = roundHalfAway (0.5 * rate);
    // The ring is longer than the far limit by four splices and a little more, so the gap can keep
    // growing during a crossfade without wrapping round to a small distance.
    ring.assign ((size_t) (farLimitSamples + 4 * splice + 16), TapeFrame {});
    reset();
}

void TapeReadHead::reset() noexcept
{
    std::fill (ring.begin(), ring.end(), TapeFrame {});
    writeIndex = 0;
    // With the write index at 0, a position of -distance wraps to a gap of exactly the nominal
    // distance.
    position = spliceTarget = wrapPosition (-(double) distance);
    splicing = false;
    spliceCounter = steadyCounter = 0;
}

double TapeReadHead::wrapPosition (double p) const noexcept
{
    const double length = (double) ring.size();
    if (length <= 0.0)
        return 0.0;
    // Positions move by a few samples at a time: one fold is the usual case.
    if (p >= length)
        p -= length;
    else if (p < 0.0)
        p += length;
    // Written as a negation so that NaN also enters and becomes 0. Rounding is caught here too: a
    // tiny negative p plus length can equal length, which is one past the last slot.
    if (! (p >= 0.0 && p < length))
    {
        p = std::isfinite (p) ? std::fmod (p, length) : 0.0;
        if (p < 0.0)
            p += length;
        if (p >= length)
            p = 0.0;
    }
    return p;
}

double TapeReadHead::headDistance (double p) const noexcept
{
    // Wrapping keeps the gap positive across the ring's seam: with 146320 slots, write index 10
    // and p = 146000, the result is 330. A read head that passed the write head would therefore
    // show almost a full ring, not a negative gap.
    return wrapPosition ((double) writeIndex - p);
}

TapeFrame TapeReadHead::readAt (double p) const noexcept
{
    // p must already be wrapped, since it is used as an index unchecked. The last slot blends into
    // slot 0.
    const auto i = (size_t) p;
    const size_t j = i + 1 < ring.size() ? i + 1 : 0;
    const float f = (float) (p - (double) i);
    const auto& a = ring[i];
    const auto& b = ring[j];
    return { a.recordedLeft + (b.recordedLeft - a.recordedLeft) * f, a.recordedRight + (b.recordedRight - a.recordedRight) * f,
             a.dryLeft + (b.dryLeft - a.dryLeft) * f, a.dryRight + (b.dryRight - a.dryRight) * f,
             a.envelope + (b.envelope - a.envelope) * f };
}

TapeFrame TapeReadHead::read() const noexcept
{
    auto here = readAt (position);
    if (! splicing)
        return here;
    const auto there = readAt (spliceTarget);
    // The counter runs from 0 to splice - 1 while a splice is active, so the weight goes from
    // exactly 0 to 1 and the handover to spliceTarget in advance() makes no jump.
    const double t = std::clamp ((double) spliceCounter / std::max (splice - 1, 1), 0.0, 1.0);
    const float w = (float) (0.5 - 0.5 * std::cos (3.141592653589793 * t));
    here.recordedLeft += (there.recordedLeft - here.recordedLeft) * w;
    here.recordedRight += (there.recordedRight - here.recordedRight) * w;
    here.dryLeft += (there.dryLeft - here.dryLeft) * w;
    here.dryRight += (there.dryRight - here.dryRight) * w;
    here.envelope += (there.envelope - here.envelope) * w;
    return here;
}

void TapeReadHead::startSplice (double target) noexcept
{
    spliceTarget = target;
    spliceCounter = 0;
    splicing = true;
}

void TapeReadHead::advance (double x, bool transportEngaged) noexcept
{
    if (ring.empty())
        return;
    const auto length = (std::uint32_t) ring.size();

    // Steadiness is judged on the tape's own speed, not on the trim below: the trim alone would
    // otherwise count as unsteady and switch itself off after one sample.
    const double s = std::abs (1.0 - x);
    if (! splicing && steadyCounter >= settle)
    {
        // A positive error means the read head lags too far, so it speeds up. At 48 kHz the
        // divisor is 2400, so an error of 1.2 samples or more already gets the full 0.0005 trim.
        // Errors above 16 samples are left to the splice at the end.
        const double e = headDistance (position) - distance;
        if (std::abs (e) <= 16.0)
            x += std::clamp (e / (0.05 * sampleRate), -0.0005, 0.0005);
    }
    position = wrapPosition (position + x);

    if (splicing)
    {
        // Both read points move by the same amount, keeping the spacing findSplice() chose.
        // Returning early below means no second splice can start during a crossfade.
        spliceTarget = wrapPosition (spliceTarget + x);
        writeIndex = writeIndex + 1 < length ? writeIndex + 1 : 0;
        if (++spliceCounter >= splice)
        {
            position = spliceTarget;
            splicing = false;
            spliceCounter = 0;
        }
        return;
    }

    writeIndex = writeIndex + 1 < length ? writeIndex + 1 : 0;
    const double d = headDistance (position);
    // The gap changes by about s samples per sample, so splice * s is the drift during one
    // crossfade. At 48 kHz and double speed the margin is 576 + 8 = 584: a splice begun there ends
    // before the heads meet.
    const double margin = splice * s + 8.0;
    const double limit = transportEngaged ? nearLimitSamples : farLimitSamples;

    double h = 0.0;
    // A fast head jumps back to the near limit to gain room ahead of it; a slow one returns to the
    // nominal distance. With the transport disengaged the gap may grow to the far limit, three
    // seconds, before that happens.
    if (x > 1.0 && d < margin)
        h = nearLimitSamples;
    else if (x < 1.0 && d > limit - margin)
        h = distance;

    if (h > 0.0)
    {
        startSplice (findSplice (h));
        steadyCounter = 0;
        return;
    }

    steadyCounter = s < 0.00025 ? steadyCounter + 1 : 0;
    // findSplice() may land up to 4 ms off its aim, and a fast splice aims at the near limit. Once
    // the speed has held for half a second, this splice goes to the exact nominal distance without
    // matching, which restores the stated latency.
    if (steadyCounter >= settle && std::abs (d - distance) > 16.0)
        startSplice (wrapPosition ((double) writeIndex - distance));
}

float TapeReadHead::dryAt (double p, bool right) const noexcept
{
    const auto i = (size_t) p;
    const size_t j = i + 1 < ring.size() ? i + 1 : 0;
    const float f = (float) (p - (double) i);
    const float a = right ? ring[i].dryRight : ring[i].dryLeft;
    const float b = right ? ring[j].dryRight : ring[j].dryLeft;
    return a + (b - a) * f;
}

// Tries positions within 4 ms of distance h and scores each by the squared difference between its
// last 24 dry frames and those under the read head. At 48 kHz that is offsets -192 to 192 in steps
// of 4, or 97 candidates.
double TapeReadHead::findSplice (double h) const noexcept
{
    if (ring.empty())
        return 0.0;
    constexpr int window = 24;
    const double centre = wrapPosition ((double) writeIndex - h);
    const int halfWidth = std::max (8, (int) (0.004 * sampleRate));
    const int step = std::max (1, (int) (sampleRate / 12000.0));

    // What the head plays now, read once.
    float playingL[window], playingR[window];
    for (int i = 0; i < window; ++i)
    {
        const double p = wrapPosition (position - i);
        playingL[i] = dryAt (p, false);
        playingR[i] = dryAt (p, true);
    }

    double best = centre, bestCost = 0.0;
    bool first = true;
    for (int o = -halfWidth; o <= halfWidth; o += step)
    {
        const double q = wrapPosition (centre + o);
        double cost = 0.0;
        for (int i = 0; i < window; ++i)
        {
            const double p = wrapPosition (q - i);
            const double dl = playingL[i] - dryAt (p, false);
            const double dr = playingR[i] - dryAt (p, true);
            cost += dl * dl + dr * dr;
        }
        // Only a strictly lower cost replaces the best, so ties keep the earliest candidate. On
        // silence every cost is 0 and the result is centre - halfWidth, slightly farther back than
        // h.
        if (first || cost < bestCost)
        {
            best = q;
            bestCost = cost;
            first = false;
        }
    }
    return best;
}
} // namespace jx::tape
