/*
 * Runs a background loop that hashes each curve's parameters once per pass and measures the curves
 * found due. Other threads steer it through atomics and notify(), while the engines are prepared
 * and measured from the loop's own thread. A pass settles the sample rate first, because a new
 * rate makes the earlier measurements stale.
 */
#include "CurveProbeThread.h"

#include <cmath>

namespace jx
{
CurveProbeThread::CurveProbeThread (const juce::String& name, const juce::AudioProcessor& processor,
                                    const std::atomic<double>& sampleRate, const std::vector<Curve>& toWatch)
    : juce::Thread (name), hostRateSource (sampleRate)
{
    for (const auto& curve : toWatch)
    {
        // Each entry gets its own allocation because the atomic inside can be neither copied nor
        // moved when the vector grows.
        watched.push_back (std::unique_ptr<Watched> (new Watched { ParameterHash (processor, curve.parameters),
                                                                  CurveWatch (curve.timing) }));
        curveCounts.push_back (std::make_unique<std::atomic<int>> (0));
    }
}

CurveProbeThread::~CurveProbeThread()
{
    // A subclass has stopped the thread already: its overrides are gone by now.
    jassert (! isThreadRunning());
    stopProbe();
}

void CurveProbeThread::startProbe()
{
    startThread();
}

void CurveProbeThread::stopProbe()
{
    stopThread (stopTimeoutMilliseconds);
}

void CurveProbeThread::enable() noexcept
{
    // Set before the wake-up, or the woken thread could still read false and go back to waiting.
    enabled.store (true);
    forceRemeasure();
}

void CurveProbeThread::disable() noexcept
{
    enabled.store (false);
}

void CurveProbeThread::forceRemeasure() noexcept
{
    for (auto& curve : watched)
        curve->watch.forget();
    notify();
}

int CurveProbeThread::measurementsOf (int curve) const noexcept
{
    return juce::isPositiveAndBelow (curve, (int) curveCounts.size()) ? curveCounts[(size_t) curve]->load() : 0;
}

double CurveProbeThread::measuringRate (double hostRate) noexcept
{
    return std::isfinite (hostRate) && hostRate >= lowestRate ? hostRate : fallbackRate;
}

void CurveProbeThread::run()
{
    const juce::ScopedNoDenormals noDenormals;

    while (! threadShouldExit())
    {
        wait (passMilliseconds);
        if (threadShouldExit())
            return;
        if (enabled.load())
            pass();
    }
}

void CurveProbeThread::pass()
{
    const auto sampleRate = measuringRate (hostRateSource.load());
    // preparedAt starts at 0 and the measuring rate is at least 8000, so the first enabled pass
    // prepares the engines. A later move from 44100 to 44100.3 does not.
    if (std::abs (sampleRate - preparedAt.load()) >= 0.5)
    {
        preparedAt.store (sampleRate);
        prepareEngines (sampleRate);
        for (auto& curve : watched)
            curve->watch.forget();
    }

    for (size_t i = 0; i < watched.size(); ++i)
    {
        if (threadShouldExit())
            return;
        if (watched[i]->watch.isDue (watched[i]->hash.compute()))
            measure ((int) i, sampleRate);
    }
    // A pass cut short by the exit request is not counted.
    finishedPasses.fetch_add (1);
}
} // namespace jx
