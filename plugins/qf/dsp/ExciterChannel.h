#pragma once

#include "ExciterConfig.h"
#include "ExciterLaw.h"
#include "shell/dsp/ExactlyEqual.h"

#include <array>
#include <cmath>

namespace jx::qf
{
/**
    The exciter's engine for one audio channel, run once per sample at the engine rate.

    A tuned high-pass splits off a sideband, a single-ended generator (drive walking down with
    the sideband's own envelope, asymmetric clip) colours it, a tracking low-pass removes the
    generator's offset, and the result is added back at the Mix level. In parallel a tuned
    low-pass band runs through an instant-attack soft-knee limiter with capped make-up and is
    added too (the girth band). Corners and levels are scattered per unit; the right channel
    may drift toward a partner unit. Held by value, no allocation.
*/
class ExciterChannel
{
public:
    /** First-order glide toward a target, one step per sample. */
    struct Smoother
    {
        double current = 0.0, target = 0.0, coeff = 0.0;

        double step() noexcept
        {
            current += (target - current) * coeff;

            if (std::abs (current - target) < law::smootherSnap)
                current = target;

            return current;
        }

        void jump() noexcept { current = target; }

        /** At its target, where a step changes nothing. */
        bool resting() const noexcept { return exactlyEqual (current, target); }
    };

    /** Second-order section, transposed direct form II. */
    struct Biquad
    {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
        double z1 = 0.0, z2 = 0.0;

        double process (double x) noexcept
        {
            const double y = b0 * x + z1;
            z1 = b1 * x - a1 * y + z2;
            z2 = b2 * x - a2 * y;
            return y;
        }
        void clear() noexcept { z1 = z2 = 0.0; }
    };

    /** Tolerance values of a seated unit: input trim, high corner, low corner, generator,
        negative ceiling, sideband gain (dB, already x 0.6), release. */
    using Seats = std::array<double, 7>;

    /** Sets the engine rate and the smoother times, then seats, configures and clears. */
    void prepare (double engineRate, const ExciterConfig& config, int channelIndex);

    /** Clears the run state and redesigns the filters. */
    void reset();

    /** Takes a new parameter snapshot: reseats the unit and moves the smoother targets; forced,
        the smoothers jump and the filters are redesigned at once. */
    void configure (const ExciterConfig& config, int channelIndex, bool force);

    /** One engine-rate sample. */
    double processSample (double x) noexcept;

    /** A block of engine-rate samples in place, as processSample would give them. */
    void processBlock (float* samples, int numSamples) noexcept;

    /** Two channels over a block in place, side by side in paired arithmetic; the results are
        those of processSample on each, bit for bit. */
    static void processStereo (ExciterChannel& left, ExciterChannel& right, float* l, float* r, int numSamples) noexcept;

    /** The seat values this channel's unit (and pair drift) gives it. */
    static Seats seatsFor (int unit, double pair, int channelIndex) noexcept;

    // Read by the processor after each block.
    double getSideEnergy() const noexcept { return sideEnergy; }
    double getInputEnergy() const noexcept { return inputEnergy; }
    double getStress() const noexcept { return stress; }
    double getGainReduction() const noexcept { return gainReduction; }

    // For tests and the benchmark.
    const Seats& getSeats() const noexcept { return seats; }
    const Biquad& getHighPass() const noexcept { return highPass; }
    const Biquad& getLowPass() const noexcept { return lowPass; }
    double getDesignedHighCorner() const noexcept { return lastHighCorner; }
    double getDesignedLowCorner() const noexcept { return lastLowCorner; }
    double getHighCornerTarget() const noexcept { return highCorner.target; }
    double getLowCornerTarget() const noexcept { return lowCorner.target; }
    double getSidebandGainTarget() const noexcept { return sidebandLevel.target; }
    double getGirthReleaseCoeff() const noexcept { return girthReleaseCoeff; }

    /** Redesigns the filters every this many samples at most. */
    static constexpr int retuneInterval = 16;

private:
    struct Lanes;

    void seatUnit();
    void retune (bool force);
    double restingOffset() const noexcept;
    double generate (double band, double harmonics) noexcept;
    double girthBand (double x, double amount) noexcept;

    ExciterConfig config;
    Seats seats {};
    int channel = 0;
    double rate = 96000.0;

    Biquad highPass, lowPass;
    double tracker = 0.0, trackerCoeff = 0.0;

    Smoother drive, highCorner, lowCorner, harmonics, sidebandLevel, girthAmount;
    double lastHighCorner = 0.0, lastLowCorner = 0.0;
    int retuneCountdown = 0;

    double generatorEnvelope = 0.0, generatorAttack = 0.0, generatorRelease = 0.0;
    double girthEnvelope = 0.0, girthReleaseCoeff = 0.0;
    double thresholdOffsetDb = -21.0;
    double thresholdDb = -21.0, clipCeiling = 4.5 * 0.08912509381337455, kneeStartLevel = 0.06309573444801933;
    double driveAmount = -1.0, driveGain = 0.13;    // the generator's drive, kept while harmonics rests
    double levelDrive = -1.0, internalLevel = 2.0, internalLevelInverse = 0.5;   // 2 x drive x trim
    double railInverse = 1.0, negativeCeiling = 0.5, negativeCeilingInverse = 2.0;

    double sideEnergy = 1.0e-9, inputEnergy = 1.0e-9, energyCoeff = 0.0;
    double stress = 0.0;
    double gainReduction = 0.0;
};
} // namespace jx::qf
