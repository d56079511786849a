#pragma once

#include "EchoSettings.h"
#include "SpringTank.h"
#include "TapeLoop.h"

#include <array>

namespace jx::echo
{
/**
    The tape echo's whole wet path: a motor-driven tape loop (one lane a channel) that an erase and
    a record head write and three reproduce heads read at 0.55, 1.10 and 1.65 inches, with replay
    losses, repeat tone, regeneration through the record saturation, a splice once a revolution,
    wow and flutter, a time arrow that reads the loop forwards, as a palindrome or backwards, and
    the spring tank fed with the dry program. Returns only the wet signal; its owner adds the dry.
*/
class EchoEngine
{
public:
    static constexpr double headInches[3] { 0.55, 1.10, 1.65 };
    static constexpr double minimumIps = 1.6;
    static constexpr double speedRange = 8.125;   // 13 ips / 1.6 ips
    static constexpr std::uint32_t tankSeed = fourCharacters ("JXEC");

    EchoEngine();

    /** Allocates the loop and sets every coefficient for the rate, then resets; returns the
        latency it adds (none). Not for the audio thread. */
    int prepare (double sampleRate, int maximumBlockSize, int numChannels);

    /** Clears the loop and every state; glides land on their targets. */
    void reset() noexcept;

    /** Takes the controls (every block). */
    void configure (const EchoSettings& settings) noexcept;

    /** The wet signal in place of the input: channel 0 (and 1) in, their repeats and reverb out.
        A single channel feeds both lanes and gets the left result. */
    void process (float* const* channels, int numChannels, int numSamples) noexcept;

    /** One sample of the input-trimmed program through the engine; returns the wet pair (the
        meters follow at the end of each `process` block). Its own code is the baseline build;
        `process` runs the AVX2 build where that path is chosen. */
    StereoSample processSample (double left, double right) noexcept;

    /** How the engine and its spring tank compute (see `SpringPath`): the fastest this processor
        runs, from construction on. */
    void setPath (SpringPath path) noexcept { springs.setPath (path); }
    SpringPath pathInUse() const noexcept { return springs.pathInUse(); }

    const EchoMeters& meters() const noexcept { return meterBlock; }
    const EchoSettings& settings() const noexcept { return current; }

    // Read-only views, for diagnostics and tests.
    double motorTargetIps() const noexcept { return motor.target; }
    double loopGainTarget() const noexcept { return loopGain.target; }
    double headEnable (int head) const noexcept { return enables[(size_t) head].current; }
    double springEnable() const noexcept { return springFade.current; }
    double arrowBlend() const noexcept { return arrowFade.current; }
    double headOffsetDb (int lane, int head) const noexcept { return offsetsDb[(size_t) lane][(size_t) head]; }
    double flutterScale() const noexcept { return flutterAmount; }
    double eraseScatter() const noexcept { return eraseSpread; }
    double tensionOffset() const noexcept { return tensionTrim; }
    double tapePosition() const noexcept { return position; }
    const TapeLoop& loop() const noexcept { return tape; }
    const SpringTank& tank() const noexcept { return springs; }

    /** Where head `head` reads the loop for an arrow, as a cell position (the first of the two
        read points when a segment turns over). */
    double readPoint (int head, int arrow) const noexcept;

private:
    /** The block's samples; the AVX2 path builds them for AVX2 with fused multiply-add. */
    [[gnu::always_inline]] inline StereoSample runSample (double left, double right) noexcept;
    [[gnu::always_inline]] inline void runSamples (float* left, float* right, int numSamples) noexcept;
    JX_ECHO_LANES_TARGET void runSamplesInLanes (float* left, float* right, int numSamples) noexcept;

    /** One-pole low-passes of both lanes side by side. */
    struct PairPole
    {
        DoublePair state {}, coefficient { 1.0, 1.0 };
        DoublePair run (DoublePair x) noexcept { return state += (x - state) * coefficient; }
    };

    void seatUnit() noexcept;
    void updateReplayCorner() noexcept;
    void updateTension() noexcept;
    void setTargets() noexcept;
    [[gnu::always_inline]] inline double spliceGain (double cellPosition, double window, double depth) const noexcept;
    [[gnu::always_inline]] inline DoublePair readArrow (double d, double distance, double turnaround, int arrow) const noexcept;
    [[gnu::always_inline]] inline void writeCells (double erase, double window, double depth) noexcept;

    EchoSettings current;
    double rate = 48000.0;
    TapeLoop tape;
    double position = 0.0;
    std::array<double, 4> positions { -3.0, -2.0, -1.0, 0.0 };
    std::int64_t lastWritten = -1;

    Smoother motor, loopGain, echoLevel, reverbLevel, eraseResidual, driveCal;
    std::array<Smoother, 3> enables;
    Smoother arrowFade, springFade;
    std::int8_t previousArrow = 0, oldArrow = 0;

    std::array<PairPole, 3> recordBand;
    PairPole replayFirst, replaySecond, toneLow, toneHigh;
    std::array<DoublePair, 4> history {};   // recorded samples of both lanes, oldest first
    double bassGain = 0.0, trebleGain = 0.0;   // gain − 1 of the shelves
    double flutterState = 0.0, thumpState = 0.0, springMeter = 0.0;
    double flutterCoefficient = 1.0, thumpCoefficient = 1.0, springMeterCoefficient = 1.0;
    double speedIps = 4.5;
    std::uint32_t flutterGenerator = 0x243f6a88u;

    std::array<std::array<double, 3>, 2> offsetsDb {};
    std::array<DoublePair, 3> headGains {};
    std::array<double, 2> wearSeat {};
    double flutterAmount = 1.0, eraseSpread = 0.0, tensionTrim = 0.0;
    int seatedUnit = 0;
    double seatedPair = -1.0;

    SpringTank springs;
    double saturationPeak = 0.0;
    double lastMotor = 0.0, lastErase = 0.0, lastPhase = 0.0, lastLoopGain = 0.0;   // for the block's meters
    EchoMeters meterBlock;
};
} // namespace jx::echo
