#include "ExciterChannel.h"

#include "shell/dsp/FastMathPair.h"

#include <algorithm>
#include <tuple>
#include <utility>

namespace jx::qf
{
namespace
{
bool anyLane (PairMask m) noexcept { return (m[0] | m[1]) != 0; }
bool allLanes (PairMask m) noexcept { return (m[0] & m[1]) != 0; }
bool lanesAgree (PairMask m) noexcept { return m[0] == m[1]; }

struct PairedSmoother
{
    DoublePair current, target, coeff;

    DoublePair step() noexcept
    {
        current += (target - current) * coeff;
        current = pairAbs (current - target) < law::smootherSnap ? target : current;
        return current;
    }
};

struct PairedBiquad
{
    DoublePair b0, b1, b2, a1, a2, z1, z2;

    DoublePair process (DoublePair x) noexcept
    {
        const DoublePair y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
};
} // namespace

/** The two channels' run state side by side, loaded for a block and stored back after it. */
struct ExciterChannel::Lanes
{
    ExciterChannel& left;
    ExciterChannel& right;

    PairedBiquad highPass, lowPass;
    DoublePair tracker, trackerCoeff;
    PairedSmoother drive, sidebandLevel, harmonics, girthAmount;

    DoublePair levelDrive, internalLevel, internalLevelInverse, trim;
    DoublePair generatorEnvelope, generatorAttack, generatorRelease, driveAmount, driveGain;
    DoublePair rail, railInverse, negativeCeiling, negativeCeilingInverse, walkDepth, bias, driveScale;
    DoublePair stress, sideEnergy, inputEnergy, energyCoeff;
    DoublePair girthEnvelope, girthReleaseCoeff, kneeStartLevel, thresholdDb, clipCeiling, gainReduction;
    const DoublePair fullMakeup = splat (law::gainOf (law::makeupDb));

    Lanes (ExciterChannel& l, ExciterChannel& r) noexcept : left (l), right (r) { load(); }

    DoublePair both (double ExciterChannel::*field) const noexcept { return pairOf (left.*field, right.*field); }

    void store (DoublePair value, double ExciterChannel::*field) noexcept
    {
        left.*field = value[0];
        right.*field = value[1];
    }

    static PairedBiquad loadBiquad (const Biquad& a, const Biquad& b) noexcept
    {
        return { pairOf (a.b0, b.b0), pairOf (a.b1, b.b1), pairOf (a.b2, b.b2), pairOf (a.a1, b.a1),
                 pairOf (a.a2, b.a2), pairOf (a.z1, b.z1), pairOf (a.z2, b.z2) };
    }

    static PairedSmoother loadSmoother (const Smoother& a, const Smoother& b) noexcept
    {
        return { pairOf (a.current, b.current), pairOf (a.target, b.target), pairOf (a.coeff, b.coeff) };
    }

    /** After a retune of one channel: its filter coefficients into its lane. */
    void loadDesign (int lane) noexcept
    {
        const auto& c = lane == 0 ? left : right;
        for (auto [paired, single] : { std::pair { &highPass, &c.highPass }, std::pair { &lowPass, &c.lowPass } })
        {
            paired->b0[lane] = single->b0;
            paired->b1[lane] = single->b1;
            paired->b2[lane] = single->b2;
            paired->a1[lane] = single->a1;
            paired->a2[lane] = single->a2;
        }
        trackerCoeff[lane] = c.trackerCoeff;
    }

    void load() noexcept
    {
        highPass = loadBiquad (left.highPass, right.highPass);
        lowPass = loadBiquad (left.lowPass, right.lowPass);
        tracker = both (&ExciterChannel::tracker);
        trackerCoeff = both (&ExciterChannel::trackerCoeff);

        drive = loadSmoother (left.drive, right.drive);
        sidebandLevel = loadSmoother (left.sidebandLevel, right.sidebandLevel);
        harmonics = loadSmoother (left.harmonics, right.harmonics);
        girthAmount = loadSmoother (left.girthAmount, right.girthAmount);

        levelDrive = both (&ExciterChannel::levelDrive);
        internalLevel = both (&ExciterChannel::internalLevel);
        internalLevelInverse = both (&ExciterChannel::internalLevelInverse);
        trim = 1.0 + 0.05 * pairOf (left.seats[0], right.seats[0]);

        generatorEnvelope = both (&ExciterChannel::generatorEnvelope);
        generatorAttack = both (&ExciterChannel::generatorAttack);
        generatorRelease = both (&ExciterChannel::generatorRelease);
        driveAmount = both (&ExciterChannel::driveAmount);
        driveGain = both (&ExciterChannel::driveGain);

        const DoublePair s4 = pairOf (left.seats[3], right.seats[3]);
        rail = pairOf (left.config.rail, right.config.rail);
        railInverse = both (&ExciterChannel::railInverse);
        negativeCeiling = both (&ExciterChannel::negativeCeiling);
        negativeCeilingInverse = both (&ExciterChannel::negativeCeilingInverse);
        walkDepth = 0.6 + 0.07 * s4;
        bias = (0.1 + 0.02 * s4) * rail;
        driveScale = 1.0 + 0.15 * s4;

        stress = both (&ExciterChannel::stress);
        sideEnergy = both (&ExciterChannel::sideEnergy);
        inputEnergy = both (&ExciterChannel::inputEnergy);
        energyCoeff = both (&ExciterChannel::energyCoeff);

        girthEnvelope = both (&ExciterChannel::girthEnvelope);
        girthReleaseCoeff = both (&ExciterChannel::girthReleaseCoeff);
        kneeStartLevel = both (&ExciterChannel::kneeStartLevel);
        thresholdDb = both (&ExciterChannel::thresholdDb);
        clipCeiling = both (&ExciterChannel::clipCeiling);
        gainReduction = both (&ExciterChannel::gainReduction);
    }

    /** The run state back into the channels (what load reads and the samples change). */
    void store() noexcept
    {
        for (auto [paired, a, b] : { std::tuple { &highPass, &left.highPass, &right.highPass },
                                     std::tuple { &lowPass, &left.lowPass, &right.lowPass } })
        {
            a->z1 = paired->z1[0];
            a->z2 = paired->z2[0];
            b->z1 = paired->z1[1];
            b->z2 = paired->z2[1];
        }

        for (auto [paired, a, b] : { std::tuple { &drive, &left.drive, &right.drive },
                                     std::tuple { &sidebandLevel, &left.sidebandLevel, &right.sidebandLevel },
                                     std::tuple { &harmonics, &left.harmonics, &right.harmonics },
                                     std::tuple { &girthAmount, &left.girthAmount, &right.girthAmount } })
        {
            a->current = paired->current[0];
            b->current = paired->current[1];
        }

        store (tracker, &ExciterChannel::tracker);
        store (levelDrive, &ExciterChannel::levelDrive);
        store (internalLevel, &ExciterChannel::internalLevel);
        store (internalLevelInverse, &ExciterChannel::internalLevelInverse);
        store (generatorEnvelope, &ExciterChannel::generatorEnvelope);
        store (driveAmount, &ExciterChannel::driveAmount);
        store (driveGain, &ExciterChannel::driveGain);
        store (stress, &ExciterChannel::stress);
        store (sideEnergy, &ExciterChannel::sideEnergy);
        store (inputEnergy, &ExciterChannel::inputEnergy);
        store (girthEnvelope, &ExciterChannel::girthEnvelope);
        store (gainReduction, &ExciterChannel::gainReduction);
    }

    /** The sideband generator, as ExciterChannel::generate per lane. */
    DoublePair generate (DoublePair band, DoublePair amount) noexcept
    {
        if (anyLane (amount != driveAmount))
        {
            for (int lane = 0; lane < 2; ++lane)
                driveGain[lane] = std::pow (60.0, std::clamp (amount[lane], 0.0, 1.0)) * 0.13 * driveScale[lane];

            driveAmount = amount;
        }

        const DoublePair a = pairAbs (band * driveGain);
        generatorEnvelope += (a - generatorEnvelope) * (a > generatorEnvelope ? generatorAttack : generatorRelease);

        const DoublePair r = generatorEnvelope * railInverse;
        const DoublePair walk = 1.0 - walkDepth * r / (r + 1.0);

        const DoublePair c = walk * driveGain * band - bias;
        const PairMask positive = c >= 0.0;
        const DoublePair shaped = (positive ? rail : negativeCeiling)
                                * fastTanhPair (c * (positive ? railInverse : negativeCeilingInverse));

        stress = pairMax (pairMin (pairAbs (c) * railInverse, splat (3.0)), law::stressDecay * stress);

        return shaped / (walk * driveGain);
    }

    /** The girth band, as ExciterChannel::girthBand per lane (the reduction starts at 0). */
    DoublePair girthBand (DoublePair x, DoublePair amount) noexcept
    {
        const DoublePair band = lowPass.process (x);
        const DoublePair level = pairAbs (band);
        girthEnvelope = level > girthEnvelope ? level : girthEnvelope + (level - girthEnvelope) * girthReleaseCoeff;

        const PairMask aboveKnee = girthEnvelope > kneeStartLevel;
        gainReduction = splat (0.0);

        if (anyLane (aboveKnee))
        {
            DoublePair over = law::decibelsPerOctave * fastLog2Pair (girthEnvelope) - thresholdDb;
            over = over <= 3.0 ? (over + 3.0) * (over + 3.0) / 12.0 : over;
            gainReduction = aboveKnee ? pairMax (over, splat (0.0)) * 0.95 : gainReduction;
        }

        const PairMask reducing = gainReduction > 0.0;
        DoublePair makeup = fullMakeup;

        if (anyLane (reducing))
            makeup = reducing ? fastExp2Pair ((law::makeupDb - gainReduction) * law::octavesPerDecibel) : makeup;

        return amount * clipCeiling * fastTanhPair (makeup * band / clipCeiling);
    }

    /** The block, sample by sample. */
    template <bool controlsRest>
    void run (float* l, float* r, int numSamples, bool coloron) noexcept
    {
        for (int i = 0; i < numSamples; ++i)
        {
            DoublePair io { (double) l[i], (double) r[i] };

            if (! processSample<controlsRest> (io, coloron))
            {
                // A sideband or girth level reaching zero in one channel first: this sample one by one.
                store();
                io = DoublePair { left.processSample (l[i]), right.processSample (r[i]) };
                load();
            }

            l[i] = (float) io[0];
            r[i] = (float) io[1];
        }
    }

    /** All four per-sample controls at their targets in both lanes, the lanes taking the same
        paths: their steps change nothing for a whole block. */
    bool controlsRest() const noexcept
    {
        for (const auto* smoother : { &drive, &sidebandLevel, &harmonics, &girthAmount })
            if (anyLane (smoother->current != smoother->target))
                return false;

        return lanesAgree (sidebandLevel.target > 0.0) && lanesAgree (girthAmount.target > 0.0);
    }

    /** One sample pair; false (with nothing changed) when the lanes would take different paths. */
    template <bool controlsRest>
    bool processSample (DoublePair& io, bool coloron) noexcept
    {
        DoublePair d = drive.target, o = sidebandLevel.target, u = harmonics.target, g = girthAmount.target;

        if constexpr (! controlsRest)
        {
            auto nextDrive = drive, nextSideband = sidebandLevel, nextHarmonics = harmonics, nextGirth = girthAmount;
            d = nextDrive.step();
            o = nextSideband.step();
            u = nextHarmonics.step();
            g = nextGirth.step();

            if (! lanesAgree (o > 0.0) || ! lanesAgree (g > 0.0))
                return false;

            drive = nextDrive;
            sidebandLevel = nextSideband;
            harmonics = nextHarmonics;
            girthAmount = nextGirth;
        }

        const PairMask sideOn = o > 0.0, girthOn = g > 0.0;

        if (--left.retuneCountdown <= 0)
        {
            left.retune (false);
            loadDesign (0);
        }

        if (--right.retuneCountdown <= 0)
        {
            right.retune (false);
            loadDesign (1);
        }

        if (anyLane (d != levelDrive))
        {
            levelDrive = d;
            internalLevel = 2.0 * d * trim;
            internalLevelInverse = 1.0 / internalLevel;
        }

        const DoublePair scaled = io * internalLevel;
        DoublePair v = scaled;

        if (allLanes (sideOn))
        {
            DoublePair band = highPass.process (scaled);

            if (coloron)
                band = generate (band, u);
            else
                stress *= law::stressDecay;

            tracker += (band - tracker) * trackerCoeff;
            const DoublePair side = (band - tracker) * o;
            sideEnergy += (side * side - sideEnergy) * energyCoeff;
            v += side;
        }
        else
        {
            sideEnergy += (0.0 - sideEnergy) * energyCoeff;
            stress *= law::stressDecay;
        }

        inputEnergy += (scaled * scaled - inputEnergy) * energyCoeff;
        gainReduction = splat (0.0);

        if (allLanes (girthOn))
            v += girthBand (scaled, g);

        io = v * internalLevelInverse;
        return true;
    }
};

void ExciterChannel::processStereo (ExciterChannel& left, ExciterChannel& right, float* l, float* r, int numSamples) noexcept
{
    // The generator switch is per channel; the paired form wants both the same.
    if (left.config.coloron != right.config.coloron)
    {
        left.processBlock (l, numSamples);
        right.processBlock (r, numSamples);
        return;
    }

    Lanes lanes (left, right);

    if (lanes.controlsRest())
        lanes.run<true> (l, r, numSamples, left.config.coloron);
    else
        lanes.run<false> (l, r, numSamples, left.config.coloron);

    lanes.store();
}
} // namespace jx::qf
