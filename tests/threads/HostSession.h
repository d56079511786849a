#pragma once

#include "shell/processor/CurveProbeThread.h"
#include "shell/processor/StateLoading.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace jx::test
{
/**
    A processor used the way a host and an open editor use it at once: an audio thread prepares
    it and runs blocks of noise while automating random parameters through their host-facing
    objects; the calling thread, in the message thread's role, opens and closes the "editor"
    (enables and disables the curve probe), moves the curves' parameters, reads the probe's
    results whenever its counter moves, and saves and restores the state. The session ends by
    destroying the processor while its probe has a sweep to do.

    Everything is seeded, so a failure repeats as far as the threads' interleaving allows. The
    checks are on outcomes only: every output sample finite, the editor's reads sane, a saved
    state restored gives the same state back, and the destroy returns within stopBound.
*/
class HostSession
{
public:
    struct Plugin
    {
        std::unique_ptr<juce::AudioProcessor> processor;
        CurveProbeThread& probe;

        /** What the editor's timer does when the probe's counter moves: copy the curves out and
            build the meter frame; false when something it read is not a finite number. */
        std::function<bool()> readLikeEditor;

        /** The parameters the curves depend on, as the page's controls move them. */
        std::vector<juce::String> curveParameters;
    };

    HostSession (Plugin plugin, unsigned seed);

    /** Runs both threads for `seconds`, then the checks and the destroy. */
    void run (double seconds);

private:
    void audioThread (const std::atomic<bool>& stop, std::atomic<bool>& allFinite, unsigned audioSeed);
    void messageRole (double seconds);
    void expectStateRoundTrips();
    void expectPromptDestroy();

    Plugin plugin;
    unsigned seed;
    std::atomic<bool> automating { true };   // the message role paces the audio thread's automation
};
} // namespace jx::test
