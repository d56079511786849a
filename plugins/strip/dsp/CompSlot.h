#pragma once

#include "plugins/strip/dsp/CompSlotControls.h"
#include "plugins/strip/dsp/LatencyPad.h"
#include "plugins/strip/dsp/SlotEngines.h"
#include "plugins/strip/dsp/VcaEngine.h"
#include "shell/dsp/LinearRamp.h"

#include <array>
#include <memory>
#include <vector>

namespace jx::strip
{
/**
    One compressor stage of the channel strip and the three-slot compressor: four complete
    engines (0 optical, 1 variable-mu, 2 FET, 3 VCA), of which the controls choose one. Every
    engine sits behind one slot latency (the largest of the four), so changing the engine never
    moves the signal in time; an engine change crossfades over 30 ms (reversible while it runs; a
    third engine starts a fresh fade from whichever engine was heard most), and switching the
    slot in or out fades to and from the latency-aligned dry signal over 30 ms.

    Per block: setControls, then process (in place, right may be null). Belongs to one thread;
    nothing allocates or locks after prepare.
*/
class CompSlot
{
public:
    using Controls = CompSlotControls;

    enum EngineIndex { optoEngine = 0, muEngine = 1, fetEngine = 2, vcaEngine = 3 };
    static constexpr int numEngines = 4;
    static constexpr double fadeSeconds = 0.03;

    CompSlot();
    ~CompSlot();

    CompSlot (const CompSlot&) = delete;
    CompSlot& operator= (const CompSlot&) = delete;

    /** Builds the engines, pads and buffers for blocks of up to maxBlock samples of 1 or 2
        channels and resets the chosen engine; the latency is valid afterwards. Not for the audio
        thread; may be called again at any time. */
    void prepare (double sampleRate, int maxBlock, int numChannels);

    /** A block's controls, before process. */
    void setControls (const Controls& controls) noexcept;

    /** numSamples (at most the prepared block) in place; right null is mono. */
    void process (float* left, float* right, int numSamples) noexcept;

    /** The owner repaired the coming blocks' samples before they got here (a host block that
        was not numbers or absurdly loud): engines whose cells learn from overloads forget them,
        as when the slot repairs a block itself. Holds until set false. */
    void setInputRepaired (bool repaired) noexcept { repairedUpstream = repaired; }

    /** The slot's latency in samples: the same whichever engine runs. */
    int latency() const noexcept { return latencySamples; }

    /** The last block's gain reduction in positive dB, scaled by how far the slot is in. */
    float gainReductionDb() const noexcept { return reduction; }

    // The slot's state, for meters and tests.
    int activeEngine() const noexcept { return active; }
    int fadeSource() const noexcept { return source; }
    int fadeTarget() const noexcept { return target; }
    float fadePosition() const noexcept { return position; }
    bool isCrossfading() const noexcept { return target != source && position < 1.0f; }

    /** The engine that was heard least when a third one was chosen mid-fade, while it still
        fades out (-1 when none). */
    int leavingEngine() const noexcept { return leaving; }
    float inLevel() const noexcept { return inOut.getCurrentValue(); }
    int engineLatency (int engine) const noexcept { return engineLatencies[(size_t) engine]; }

private:
    struct Scratch
    {
        std::array<std::vector<float>, 2> data;
        std::array<float*, 2> channels {};
    };

    template <typename Fn>
    void withEngine (int engine, Fn&& fn);

    void activate (int engine) noexcept;
    void startThirdEngine (int engine) noexcept;
    float blendLeaving (Scratch& host, int numSamples) noexcept;   // returns the block's mean share
    void runEngine (int engine, Scratch& into, int numSamples) noexcept;
    float engineReduction (int engine) const noexcept;
    bool copyInput (const float* left, const float* right, int numSamples) noexcept;   // true: repaired

    std::unique_ptr<OptoSlotEngine> opto;
    std::unique_ptr<MuSlotEngine> mu;
    std::unique_ptr<FetSlotEngine> fet;
    std::unique_ptr<VcaEngine> vca;

    Controls controls;
    bool prepared = false;
    double rate = 48000.0;
    int maximumBlock = 1;
    int channels = 2;
    int latencySamples = 0;
    std::array<int, numEngines> engineLatencies {};

    int active = 0, source = 0, target = 0;
    float position = 1.0f;
    double step = 1.0;

    // A third engine chosen mid-fade starts from the dominant engine; the other one (leaving)
    // is mixed into the dominant one's output with its share at that moment, which falls to 0
    // at the fade's rate, so nothing steps.
    int leaving = -1;
    int leavingHost = 0;
    float leavingShare = 0.0f;

    LinearRamp inOut { 1.0f };
    LatencyPad dryDelay;
    Scratch input, dry, wet, fadingWet, leavingWet;
    float reduction = 0.0f;
    bool inputRepaired = false;     // this block held samples that were not numbers or absurdly loud
    bool repairedUpstream = false;  // the owner repaired them before the slot saw them
};
} // namespace jx::strip
