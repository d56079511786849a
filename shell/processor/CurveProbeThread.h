#pragma once

#include "shell/processor/CurveWatch.h"
#include "shell/processor/ParameterHash.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <vector>

namespace jx
{
/**
    The thread on which a processor measures the curves its page draws (a compressor's transfer,
    an equaliser's response) on private copies of its engines, never touching the audio path.

    Owned by the processor and started with it, it idles (one 250 ms wait per pass) until an
    editor enables it. While enabled, each pass re-prepares the private engines when the host
    rate has moved by half a hertz or more, and measures every curve whose parameters changed
    (see CurveWatch for when). Results are copied in under a spin lock and a counter moves after
    each one, so the editor's timer only reads when something new is there.

    The host rate comes from an atomic the processor stores in prepareToPlay (0 until then); the
    processor's own rate is not safe to read from here. A rate below 8 kHz, or none, measures at
    48 kHz. The atomic and the parameters must outlive the probe: declare the probe after them.

    A subclass calls startProbe() last in its constructor and stopProbe() first in its destructor
    (the thread calls its overrides), and its sweeps ask shouldExit() before every block, returning
    without publishing when it says so: stopping then takes milliseconds, not a whole sweep.
*/
class CurveProbeThread : private juce::Thread
{
public:
    /** One curve: the parameters it depends on and when a change of them is measured. */
    struct Curve
    {
        ParameterSelection parameters;
        CurveWatch::Timing timing = CurveWatch::Timing::atOnce;
    };

    static constexpr int passMilliseconds = 250;
    static constexpr int stopTimeoutMilliseconds = 4000;
    static constexpr double fallbackRate = 48000.0;
    static constexpr double lowestRate = 8000.0;

    ~CurveProbeThread() override;

    CurveProbeThread (const CurveProbeThread&) = delete;
    CurveProbeThread& operator= (const CurveProbeThread&) = delete;

    /** An editor opened: measure everything again, starting with the next pass (any thread). */
    void enable() noexcept;

    /** The last editor closed: stop measuring; the published curves stay (any thread). */
    void disable() noexcept;

    bool isEnabled() const noexcept { return enabled.load(); }

    /** Measures every curve again at the next pass, whether its parameters changed or not, and
        wakes the thread for it (any thread). */
    void forceRemeasure() noexcept;

    /** Measurements published so far; only grows. An editor reads the curves when it moves. */
    int measurements() const noexcept { return published.load(); }

    /** Measurements of one curve published so far. */
    int measurementsOf (int curve) const noexcept;

    /** Enabled passes finished so far (a test waits for these rather than for time). */
    int passes() const noexcept { return finishedPasses.load(); }

    /** The rate the private engines were last prepared at (0 before the first enabled pass). */
    double preparedRate() const noexcept { return preparedAt.load(); }

    /** The rate a probe measures at for a host rate (0 or below 8 kHz: 48 kHz). */
    static double measuringRate (double hostRate) noexcept;

protected:
    /** `name` names the thread; `curves` are measured by index in this order. */
    CurveProbeThread (const juce::String& name, const juce::AudioProcessor& processor,
                      const std::atomic<double>& hostRate, const std::vector<Curve>& curves);

    void startProbe();
    void stopProbe();

    /** True once the thread is asked to stop: a sweep asks before every block. */
    bool shouldExit() const noexcept { return threadShouldExit(); }

    /** Probe thread: prepare the private engines at this rate (not the audio thread; may allocate). */
    virtual void prepareEngines (double sampleRate) = 0;

    /** Probe thread: measure curve `index` and publish() it, or return having published nothing
        when shouldExit() said so. */
    virtual void measure (int index, double sampleRate) = 0;

    /** Probe thread: `copyIn` copies a finished measurement of `curve` into the shared results. */
    template <typename CopyIn>
    void publish (int curve, CopyIn&& copyIn)
    {
        {
            const juce::SpinLock::ScopedLockType hold (resultsLock);
            copyIn();
        }
        curveCounts[(size_t) curve]->fetch_add (1);
        published.fetch_add (1);
    }

    /** Any thread: `copyOut` copies the shared results out. */
    template <typename CopyOut>
    void readPublished (CopyOut&& copyOut) const
    {
        const juce::SpinLock::ScopedLockType hold (resultsLock);
        copyOut();
    }

private:
    void run() override;
    void pass();

    struct Watched
    {
        ParameterHash hash;
        CurveWatch watch;
    };

    const std::atomic<double>& hostRateSource;
    std::vector<std::unique_ptr<Watched>> watched;
    std::vector<std::unique_ptr<std::atomic<int>>> curveCounts;
    std::atomic<bool> enabled { false };
    std::atomic<int> published { 0 };
    std::atomic<int> finishedPasses { 0 };
    std::atomic<double> preparedAt { 0.0 };
    mutable juce::SpinLock resultsLock;
};
} // namespace jx
