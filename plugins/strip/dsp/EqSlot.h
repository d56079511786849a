#pragma once

#include "plugins/kiv/dsp/PassiveEqEngine.h"
#include "plugins/strip/dsp/EqSlotControls.h"
#include "plugins/vz/dsp/VersatileEqEngine.h"
#include "shell/dsp/LinearRamp.h"

#include <memory>

namespace jx::strip
{
/**
    The channel strip's equaliser stage: the versatile four-band engine (one per channel) or the
    passive program equaliser (one stereo engine), chosen by the controls. Changing the engine
    crossfades over 30 ms (reversible while it runs); switching the slot in or out fades over
    30 ms, and once fully out nothing runs. The drive calibration and the passive engine's drive
    push the engines harder and are divided back out after them, so they change the colour and
    not the level. No latency.

    Per block: setControls, then process (in place, right may be null). Belongs to one thread;
    the passive engine is allocated by the first prepare, nothing after that.
*/
class EqSlot
{
public:
    using Controls = EqSlotControls;

    enum EngineIndex { versatileEngine = 0, passiveEngine = 1 };
    static constexpr double fadeSeconds = 0.03;
    static constexpr double driveGlideSeconds = 0.05;

    EqSlot() = default;

    EqSlot (const EqSlot&) = delete;
    EqSlot& operator= (const EqSlot&) = delete;

    /** Prepares the engines (the first call creates the passive one) and applies the controls
        stored so far at once. maxBlock is not needed: any block length is processed. Not for
        the audio thread. */
    void prepare (double sampleRate, int maxBlock, int numChannels);

    /** A block's controls, before process. Before prepare they are only stored. */
    void setControls (const Controls& controls) noexcept;

    /** numSamples in place; right null is mono. */
    void process (float* left, float* right, int numSamples) noexcept;

    // The slot's state, for the owner's meters and tests.
    int activeEngine() const noexcept { return active; }
    bool isCrossfading() const noexcept { return crossfading; }
    int crossfadeCounter() const noexcept { return counter; }
    int crossfadeLength() const noexcept { return fadeLength; }
    bool isBypassed() const noexcept { return bypassed; }
    float inLevel() const noexcept { return inOut.getCurrentValue(); }
    const vz::VersatileEqEngine& versatile (int channel) const noexcept { return channel == 0 ? versatileLeft : versatileRight; }
    const kiv::PassiveEqEngine* passive() const noexcept { return passiveEq.get(); }

private:
    // Samples are worked in runs of this length so the engines can run over blocks.
    static constexpr int runLength = 64;

    void configureEngines (const Controls& c) noexcept;
    void applyPassiveSettings (const Controls& c) noexcept;
    void processRun (float* left, float* right, int numSamples, int numChannels) noexcept;

    vz::VersatileEqEngine versatileLeft, versatileRight;
    std::unique_ptr<kiv::PassiveEqEngine> passiveEq;

    LinearRamp driveFactor { 1.0f }, calibration { 1.0f }, driveGain { 1.0f }, inOut { 1.0f };

    Controls stored;
    bool controlsStored = false;

    double rate = 48000.0;
    int channels = 2;
    int fadeLength = 1440;
    int counter = 0;
    int active = versatileEngine;   // during a fade the engine faded from

    bool crossfading = false;
    bool bypassed = false;
    bool firstConfiguration = true;
    bool prepared = false;
};
} // namespace jx::strip
