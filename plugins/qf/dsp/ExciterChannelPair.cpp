/*
 * Runs two exciter channels in step, with the left in lane 0 and the right in lane 1 of paired
 * doubles. processStereo loads both channels into a Lanes object, walks the block in stretches
 * that end before the next filter redesign, and stores the run state back. Within a stretch each
 * stage loops over all the samples before the next stage starts. Where the lanes would need
 * different branches, the state goes back to the channels, their own processSample runs, and the
 * lanes are loaded again. Corner smoothers, retune countdowns and filter designs stay in the
 * channels throughout, so retune can run there while other fields are out of date.
 */
#include "ExciterChannel.h"

#include "shell/dsp/FastMath.h"

#include <algorithm>
#include <tuple>
#include <utility>

namespace jx::qf
{
namespace
{
// The helpers reduce a per-lane comparison to one branch: anyLane decides whether some work can be
// skipped, lanesAgree whether one path can serve both channels.
bool anyLane (PairMask m) noexcept { return (m[0] | m[1]) != 0; }
bool allLanes (PairMask m) noexcept { return (m[0] & m[1]) != 0; }
bool lanesAgree (PairMask m) noexcept { return m[0] == m[1]; }

// Smoother per lane. The field order matters, since loadSmoother fills it by position.
struct PairedSmoother
{
    DoublePair current, target, coeff;

    DoublePair step() noexcept
    {
        current += (target - current) * coeff;
        // The select lets one lane land on its target while the other still glides. Landing
        // exactly matters: stepControls tests for rest by equality, and a level fading out counts
        // as off only once it is exactly zero.
        current = pairAbs (current - target) < law::smootherSnap ? target : current;
        return current;
    }
};

struct PairedBiquad
{
    // loadBiquad fills these by position, so the order here and there must match.
    DoublePair b0, b1, b2, a1, a2, z1, z2;

    DoublePair process (DoublePair x) noexcept
    {
        const DoublePair y = b0 * x + z1;
        // z1 takes the old z2, so it has to be updated before z2 is overwritten.
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
};
} // namespace

/** The two channels' run state side by side, loaded for a block and stored back after it. */
struct ExciterChannel::Lanes
{
    // Held by reference: both channels must outlive this object, and retune and the one-by-one
    // fallback work on them directly.
    ExciterChannel& left;
    ExciterChannel& right;

    PairedBiquad highPass, lowPass;
    DoublePair tracker, trackerCoeff;
    PairedSmoother drive, sidebandLevel, harmonics, girthAmount;

    DoublePair levelDrive, internalLevel, internalLevelInverse, trim;
    DoublePair generatorEnvelope, generatorAttack, generatorRelease, driveAmount, driveGain;
    // The last three are worked out in load from the fourth seat value and the rail, which do not
    // change during a block. A seat value of 0.5 gives a walkDepth of 0.635, a bias of 0.11 times
    // the rail and a driveScale of 1.075.
    DoublePair rail, railInverse, negativeCeiling, negativeCeilingInverse, walkDepth, bias, driveScale;
    DoublePair stress, sideEnergy, inputEnergy, energyCoeff;
    DoublePair girthEnvelope, girthReleaseCoeff, kneeStartLevel, thresholdDb, clipCeiling, gainReduction;
    // Used as it stands when there is no reduction, as in the single-channel code; going through
    // the fast exponential instead could change the last bits.
    const DoublePair fullMakeup = splat (law::gainOf (law::makeupDb));

    Lanes (ExciterChannel& l, ExciterChannel& r) noexcept : left (l), right (r) { load(); }

    // Gathers one field of both channels through a member pointer; the store overload below is its
    // inverse.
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
            // The delay values z1 and z2 are left out on purpose: the lane holds the running ones,
            // while the channel's date from the last load or store.
            paired->b0[lane] = single->b0;
            paired->b1[lane] = single->b1;
            paired->b2[lane] = single->b2;
            paired->a1[lane] = single->a1;
            paired->a2[lane] = single->a2;
        }
        trackerCoeff[lane] = c.trackerCoeff;
    }

    // Runs at construction and again after each sample the channels processed themselves, because
    // that sample moved their state on.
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
        // Factor on the internal level from the first seat value: 0.4 gives 1.02, so a drive of 1
        // makes an internal level of 2.04.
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
        // Only the delay values go back. New coefficients are written to the channel first by
        // retune and then copied here, so the channel already has them.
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
            // Samples move only the current value; target and coeff belong to configure and
            // prepare.
            a->current = paired->current[0];
            b->current = paired->current[1];
        }

        store (tracker, &ExciterChannel::tracker);
        // levelDrive is the key under which the next two values are cached. The three must be
        // stored together, or the channel would take an old level for a current one; the same
        // holds for driveAmount and driveGain.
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

    // The stages of one sample. Those without state of their own are apart from the recursive
    // ones, so a resting block can run each stage over a run of samples.

    void updateDriveGain (DoublePair amount) noexcept
    {
        // Both lanes are recomputed when either has moved; the resting one gets its old value
        // again from the same input. configure sets driveAmount to -1, outside the 0 to 1 range of
        // the harmonics control, which forces a recompute on the next generator sample.
        if (anyLane (amount != driveAmount))
        {
            const DoublePair held = amount < 0.0 ? splat (0.0) : (1.0 < amount ? splat (1.0) : amount);   // as std::clamp
            // An amount of 0 gives an exponent of 0, so the gain is then about 0.13 times
            // driveScale.
            driveGain = fastExp2Pair (held * law::octavesOfSixty) * 0.13 * driveScale;
            driveAmount = amount;
        }
    }

    DoublePair followGenerator (DoublePair band) noexcept
    {
        // Reads driveGain, so updateDriveGain has to run first for the same sample.
        const DoublePair a = pairAbs (band * driveGain);
        generatorEnvelope += (a - generatorEnvelope) * (a > generatorEnvelope ? generatorAttack : generatorRelease);
        return generatorEnvelope;
    }

    /** The clipped, level-neutral generator output for a band sample, its envelope and the drive
        gain; c is the clipper's input, which the stress reading follows. */
    DoublePair shape (DoublePair band, DoublePair envelope, DoublePair gain, DoublePair& c) const noexcept
    {
        // The drive walks down as the sideband's envelope rises, so sustained material clips less.
        const DoublePair r = envelope * railInverse;
        // With a walkDepth of 0.6, r = 1 gives 1 - 0.6 * 0.5 = 0.7, and a very large r approaches
        // 0.4. The walk therefore stays above zero, which the division at the end relies on.
        const DoublePair walk = 1.0 - walkDepth * r / (r + 1.0);

        // The bias is present in silence too and leaves a constant offset in the output, which the
        // tracker in addSide takes out.
        c = walk * gain * band - bias;
        const PairMask positive = c >= 0.0;
        // Ceiling and inverse are picked by the same mask, so their product is 1 on either side
        // and the two halves meet at c = 0 with the same slope. With a rail of 1 and a negative
        // ceiling of 0.5, peaks level off at 1 above and 0.5 below.
        const DoublePair shaped = (positive ? rail : negativeCeiling)
                                * fastTanhPair (c * (positive ? railInverse : negativeCeilingInverse));

        return shaped / (walk * gain);
    }

    void followStress (DoublePair c) noexcept
    {
        // A peak reading with decay: it jumps up at once, is capped at 3, and falls by stressDecay
        // per sample. With a rail of 1, c = -5 reads 3. It depends on its own last value, which is
        // why it is kept out of shape.
        stress = pairMax (pairMin (pairAbs (c) * railInverse, splat (3.0)), law::stressDecay * stress);
    }

    /** The sideband generator, as ExciterChannel::generate per lane. */
    DoublePair generate (DoublePair band, DoublePair amount) noexcept
    {
        updateDriveGain (amount);
        DoublePair c;
        const DoublePair out = shape (band, followGenerator (band), driveGain, c);
        followStress (c);
        return out;
    }

    DoublePair addSide (DoublePair band, DoublePair level) noexcept
    {
        // The tracker moves before it is subtracted, so a coefficient of 0.1 lets a step of 1 from
        // rest through as 0.9 on its first sample. A constant offset fades out completely in time.
        tracker += (band - tracker) * trackerCoeff;
        const DoublePair side = (band - tracker) * level;
        sideEnergy += (side * side - sideEnergy) * energyCoeff;
        return side;
    }

    DoublePair followGirth (DoublePair band) noexcept
    {
        const DoublePair level = pairAbs (band);
        // A rise is taken over at once, a fall follows girthReleaseCoeff. Each result feeds the
        // next, so samples must pass through in order.
        girthEnvelope = level > girthEnvelope ? level : girthEnvelope + (level - girthEnvelope) * girthReleaseCoeff;
        return girthEnvelope;
    }

    /** The girth limiter's reduction in dB for its envelope: none below the knee. */
    DoublePair girthReduction (DoublePair envelope) const noexcept
    {
        const PairMask aboveKnee = envelope > kneeStartLevel;

        if (! anyLane (aboveKnee))
            return splat (0.0);

        // A lane below the knee is computed along with the other, even from an envelope of zero;
        // the select on the return line discards its result.
        DoublePair over = law::decibelsPerOctave * fastLog2Pair (envelope) - thresholdDb;
        const PairMask inKnee = over <= 3.0;
        if (anyLane (inKnee))   // a 6 dB soft knee
            over = inKnee ? (over + 3.0) * (over + 3.0) / 12.0 : over;
        // The knee maps an over of -3 to 0, 0 to 0.75 and 3 to 3, where it joins the straight
        // line. The factor 0.95 leaves a twentieth of the excess: 10 dB over gives 9.5 dB of
        // reduction.
        return aboveKnee ? pairMax (over, splat (0.0)) * 0.95 : splat (0.0);
    }

    DoublePair girthOut (DoublePair band, DoublePair reduction, DoublePair amount) const noexcept
    {
        // Chosen per lane, so a channel without reduction keeps the exact fullMakeup while the
        // other takes the exponential.
        const PairMask reducing = reduction > 0.0;
        DoublePair makeup = fullMakeup;

        if (anyLane (reducing))
            makeup = reducing ? fastExp2Pair ((law::makeupDb - reduction) * law::octavesPerDecibel) : makeup;

        // Quiet bands come out at about makeup times band; loud ones level off at clipCeiling. The
        // amount scales the result after the clip.
        return amount * clipCeiling * fastTanhPair (makeup * band / clipCeiling);
    }

    /** The girth band, as ExciterChannel::girthBand per lane. */
    DoublePair girthBand (DoublePair x, DoublePair amount) noexcept
    {
        const DoublePair band = lowPass.process (x);
        // The reduction is kept in the member as well as used, because the processor reads it
        // after the block.
        gainReduction = girthReduction (followGirth (band));
        return girthOut (band, gainReduction, amount);
    }

    /** The block, sample by sample. */
    void run (float* l, float* r, int numSamples, bool coloron) noexcept
    {
        for (int i = 0; i < numSamples; ++i)
        {
            DoublePair io { (double) l[i], (double) r[i] };

            // A refusal leaves io, the smoothers and the retune countdowns untouched, so the
            // fallback starts from the state before this sample and counts it once.
            if (! processSample (io, coloron))
            {
                // A sideband or girth level reaching zero in one channel first: this sample one by one.
                store();
                // The order store, process, load is essential: the channels need the lanes' latest
                // state, and the lanes then need what the channels changed.
                io = DoublePair { left.processSample (l[i]), right.processSample (r[i]) };
                load();
            }

            l[i] = (float) io[0];
            r[i] = (float) io[1];
        }
    }

    /** The four per-sample controls over a stretch. */
    struct Controls
    {
        // Sized for the longest stretch, since runStretches cuts at the next redesign. Only the
        // first n entries are filled.
        DoublePair drive[retuneInterval], sideband[retuneInterval], harmonics[retuneInterval], girth[retuneInterval];
        bool sideOn = false, girthOn = false;
    };

    /** Steps the controls over a stretch; false, with nothing stepped, when the lanes or the
        samples would take different paths (a level reaching zero part-way). */
    bool stepControls (int n, Controls& controls) noexcept
    {
        bool resting = true;
        for (const auto* smoother : { &drive, &sidebandLevel, &harmonics, &girthAmount })
            resting = resting && ! anyLane (smoother->current != smoother->target);

        if (resting)   // a resting step changes nothing
        {
            for (int k = 0; k < n; ++k)
            {
                controls.drive[k] = drive.target;
                controls.sideband[k] = sidebandLevel.target;
                controls.harmonics[k] = harmonics.target;
                controls.girth[k] = girthAmount.target;
            }
        }
        else
        {
            // Steps copies, because a refused stretch is handed to run, which steps the real
            // smoothers itself.
            auto nextDrive = drive, nextSideband = sidebandLevel, nextHarmonics = harmonics, nextGirth = girthAmount;

            for (int k = 0; k < n; ++k)
            {
                controls.drive[k] = nextDrive.step();
                controls.sideband[k] = nextSideband.step();
                controls.harmonics[k] = nextHarmonics.step();
                controls.girth[k] = nextGirth.step();
            }

            const PairMask sideFirst = controls.sideband[0] > 0.0, girthFirst = controls.girth[0] > 0.0;

            if (! lanesAgree (sideFirst) || ! lanesAgree (girthFirst))
                return false;

            // runStretch picks its branches once for the whole stretch, so each sample must be on
            // or off like the first. A sideband level that is positive at k = 0 and reaches zero
            // at k = 5 refuses the stretch.
            for (int k = 1; k < n; ++k)
                if (anyLane ((controls.sideband[k] > 0.0) != sideFirst) || anyLane ((controls.girth[k] > 0.0) != girthFirst))
                    return false;

            drive = nextDrive;
            sidebandLevel = nextSideband;
            harmonics = nextHarmonics;
            girthAmount = nextGirth;
        }

        const PairMask sideOn = controls.sideband[0] > 0.0, girthOn = controls.girth[0] > 0.0;
        if (! lanesAgree (sideOn) || ! lanesAgree (girthOn))   // resting apart: one lane silent for good
            return false;

        // The lanes agree by now, so allLanes gives the answer for both.
        controls.sideOn = allLanes (sideOn);
        controls.girthOn = allLanes (girthOn);
        return true;
    }

    /** The block in stretches up to the next filter redesign, each stage over a whole stretch:
        the stages without state of their own then overlap from sample to sample instead of
        waiting on one long chain per sample. */
    void runStretches (float* l, float* r, int numSamples, bool coloron) noexcept
    {
        // The countdowns as the next sample leaves them say how many samples pass before the
        // redesign after it.
        const auto next = [] (int countdown) { return countdown > 1 ? countdown - 1 : retuneInterval; };

        for (int start = 0; start < numSamples;)
        {
            // The lambda gives the stretch length one channel allows. A countdown of 5 gives 4:
            // those samples take it to 1 and the fifth redesigns. A countdown of 1 gives 16, as
            // the first sample redesigns and starts a new period. The channels may be out of step,
            // so the shorter length wins; it is at least 1, which keeps the loop moving.
            const int length = std::min ({ numSamples - start, next (left.retuneCountdown), next (right.retuneCountdown) });
            Controls controls;

            if (stepControls (length, controls))
            {
                // This counts the first sample and does any redesign before the filters run; the
                // two lines below count the rest. From a countdown of 1 and a length of 16, it
                // goes to 16 and then to 1. A refused stretch must not get here, since run does
                // its own counting.
                retuneIfDue();
                left.retuneCountdown -= length - 1;
                right.retuneCountdown -= length - 1;
                runStretch (l + start, r + start, length, controls, coloron);
            }
            else
            {
                // The stretch where a level reaches zero, sample by sample.
                run (l + start, r + start, length, coloron);
            }

            start += length;
        }
    }

    // Needs n from 1 to retuneInterval. Running stage by stage gives the per-sample results
    // because each stage's state is touched only by its own loop, in sample order.
    void runStretch (float* l, float* r, int n, const Controls& controls, bool coloron) noexcept
    {
        DoublePair scaled[retuneInterval], inverse[retuneInterval], band[retuneInterval], envelope[retuneInterval],
            gain[retuneInterval], clip[retuneInterval], v[retuneInterval];

        for (int k = 0; k < n; ++k)
        {
            setLevel (controls.drive[k]);
            // The drive may glide within the stretch, so each sample keeps the inverse of the
            // level it was scaled by for the last loop.
            inverse[k] = internalLevelInverse;
            scaled[k] = DoublePair { (double) l[k], (double) r[k] } * internalLevel;
            inputEnergy += (scaled[k] * scaled[k] - inputEnergy) * energyCoeff;
        }

        if (controls.sideOn)
        {
            for (int k = 0; k < n; ++k)
                band[k] = highPass.process (scaled[k]);

            if (coloron)
            {
                for (int k = 0; k < n; ++k)
                {
                    updateDriveGain (controls.harmonics[k]);
                    // Kept per sample, since the next update overwrites driveGain and shape must
                    // divide by the gain its own sample used.
                    gain[k] = driveGain;
                    envelope[k] = followGenerator (band[k]);
                }

                // No value passes from one sample to the next here, so this costly loop can
                // overlap. The coloured band replaces the filtered one, and clip carries the
                // clipper input to followStress.
                for (int k = 0; k < n; ++k)
                    band[k] = shape (band[k], envelope[k], gain[k], clip[k]);

                for (int k = 0; k < n; ++k)
                    followStress (clip[k]);
            }
            else
            {
                // One multiplication per sample, not a single power, keeps the rounding the same
                // as in the per-sample form.
                for (int k = 0; k < n; ++k)
                    stress *= law::stressDecay;
            }

            for (int k = 0; k < n; ++k)
                v[k] = scaled[k] + addSide (band[k], controls.sideband[k]);
        }
        else
        {
            for (int k = 0; k < n; ++k)
            {
                // With the sideband off, only the readings decay; the high-pass, tracker and
                // generator envelope hold still until it returns.
                sideEnergy += (0.0 - sideEnergy) * energyCoeff;
                stress *= law::stressDecay;
                v[k] = scaled[k];
            }
        }

        // Stays zero when the girth band is off; otherwise the last sample's value replaces it
        // below, as per-sample processing would leave it.
        gainReduction = splat (0.0);

        if (controls.girthOn)
        {
            DoublePair* low = band;             // the sideband's stages are done with these
            DoublePair* reduction = envelope;

            for (int k = 0; k < n; ++k)
            {
                low[k] = lowPass.process (scaled[k]);
                // clip is free again once the stress has been followed, and now carries the girth
                // envelope.
                clip[k] = followGirth (low[k]);
            }

            for (int k = 0; k < n; ++k)
                reduction[k] = girthReduction (clip[k]);

            for (int k = 0; k < n; ++k)
                v[k] += girthOut (low[k], reduction[k], controls.girth[k]);

            gainReduction = reduction[n - 1];
        }

        for (int k = 0; k < n; ++k)
        {
            const DoublePair out = v[k] * inverse[k];
            l[k] = (float) out[0];
            r[k] = (float) out[1];
        }
    }

    void retuneIfDue() noexcept
    {
        if (--left.retuneCountdown <= 0)
        {
            // Works on the channel's own corner smoothers, which have no copy in the lanes. It
            // also resets the countdown, even when the corners have not moved enough for a new
            // design.
            left.retune (false);
            loadDesign (0);
        }

        if (--right.retuneCountdown <= 0)
        {
            right.retune (false);
            loadDesign (1);
        }
    }

    void setLevel (DoublePair d) noexcept
    {
        // configure resets levelDrive to -1, which no drive value equals, so a changed trim takes
        // effect on the next sample.
        if (anyLane (d != levelDrive))
        {
            levelDrive = d;
            // The factors are multiplied in the same order as in the single-channel code, so the
            // rounding matches. A drive of 1.5 with a trim of 1 gives a level of 3.
            internalLevel = 2.0 * d * trim;
            internalLevelInverse = 1.0 / internalLevel;
        }
    }

    /** One sample pair; false (with nothing changed) when the lanes would take different paths. */
    bool processSample (DoublePair& io, bool coloron) noexcept
    {
        // The smoothers are tried on copies and taken over only once the lanes are known to agree.
        auto nextDrive = drive, nextSideband = sidebandLevel, nextHarmonics = harmonics, nextGirth = girthAmount;
        const DoublePair d = nextDrive.step();
        const DoublePair o = nextSideband.step();
        const DoublePair u = nextHarmonics.step();
        const DoublePair g = nextGirth.step();

        const PairMask sideOn = o > 0.0, girthOn = g > 0.0;
        if (! lanesAgree (sideOn) || ! lanesAgree (girthOn))
            return false;

        drive = nextDrive;
        sidebandLevel = nextSideband;
        harmonics = nextHarmonics;
        girthAmount = nextGirth;

        // Must come before the filters run, so that this sample already uses a design that falls
        // due on it.
        retuneIfDue();
        setLevel (d);

        const DoublePair scaled = io * internalLevel;
        DoublePair v = scaled;

        if (allLanes (sideOn))
        {
            DoublePair band = highPass.process (scaled);

            if (coloron)
                band = generate (band, u);
            else
                stress *= law::stressDecay;

            v += addSide (band, o);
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

        // Written only on success; on a refusal the caller still has its input.
        io = v * internalLevelInverse;
        return true;
    }
};

// left and right must be two different channels, since each lane is stored back to its own object.
void ExciterChannel::processStereo (ExciterChannel& left, ExciterChannel& right, float* l, float* r, int numSamples) noexcept
{
    // The generator switch is per channel; the paired form wants both the same.
    if (left.config.coloron != right.config.coloron)
    {
        // Nothing has been loaded yet, so each channel can simply process its own buffer.
        left.processBlock (l, numSamples);
        right.processBlock (r, numSamples);
        return;
    }

    Lanes lanes (left, right);
    lanes.runStretches (l, r, numSamples, left.config.coloron);

    // Without this the run state of the block would be lost: the readings, configure and the next
    // load all work on the channels' own fields.
    lanes.store();
}
} // namespace jx::qf
