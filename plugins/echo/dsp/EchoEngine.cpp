/*
 * Models a tape echo with a spring tank beside it, one stereo sample at a time. Input plus
 * fed-back replay is band-limited, saturated and written to a looped tape, and up to three heads
 * read it back behind the write position; their filtered sum is both the echo output and the
 * feedback. The tank takes the input directly, and the two are summed as a wet signal with no dry
 * part. configure sets targets that smoothers approach inside runSample, so most changes glide.
 * prepare has to come first: until the tape is allocated, process returns with the buffers
 * untouched. The tape position counts cells upwards without wrapping; wrapping happens when a cell
 * or the splice is looked up.
 */
#include "EchoEngine.h"

#include "shell/dsp/DoublePair.h"
#include "shell/dsp/DspUtil.h"
#include "shell/dsp/UnitScatter.h"

#include <algorithm>
#include <numbers>

namespace jx::echo
{
namespace
{
constexpr double loopCells = TapeLoop::cells;
constexpr double perCell = 1.0 / loopCells;
// A head or tank whose smoothed share is below this is skipped, which saves its work once a fade
// has died away.
constexpr double enabledBelow = 0.0001;

// Which reproduce heads each mode (1 .. 12) reads.
constexpr bool headsOfMode[12][3] {
    { true, false, false }, { false, true, false }, { false, false, true }, { true, true, false },
    { false, true, true },  { true, true, true },   { true, false, false }, { false, true, false },
    { false, false, true }, { true, true, false },  { true, true, true },   { false, false, false },
};

constexpr int firstSpringMode = 7;

// The record amplifier's clip. The interpolation between recorded samples may overshoot the
// samples themselves, so the written cell is held to it too.
constexpr double recordClip = 2.5;

double cornerCoefficient (double hz, double rate) noexcept
{
    // The corner stays below half the sample rate: at 8000 Hz, a wanted 6800 Hz becomes 3600 Hz.
    return onePoleForFrequency (std::clamp (hz, 1.0, 0.45 * rate), rate);
}

double lerp (double a, double b, double p) noexcept
{
    // The early returns give the end values exactly, so a pair of 0 leaves both channels with
    // identical seats, free of rounding.
    if (p <= 0.0)
        return a;
    if (p >= 1.0)
        return b;
    return a + (b - a) * p;
}

// sin (2 pi phase) for a phase in 0 .. 1, within 2e-7: the wow only needs its shape.
double sineOfPhase (double phase) noexcept
{
    // Fold to -0.25 .. 0.25 around the nearest zero crossing, then an odd polynomial.
    double x = phase - floorOf (phase + 0.5);          // -0.5 .. 0.5
    // A phase of 0.4 folds to 0.1, which has the same sine, about 0.588. The polynomial then never
    // sees more than a quarter turn.
    x = x > 0.25 ? 0.5 - x : (x < -0.25 ? -0.5 - x : x);
    const double t = 2.0 * std::numbers::pi * x;
    const double t2 = t * t;
    return t * (1.0 + t2 * (-1.0 / 6.0 + t2 * (1.0 / 120.0 + t2 * (-1.0 / 5040.0 + t2 * (1.0 / 362880.0 - t2 / 39916800.0)))));
}

double decibelsToGain (double db) noexcept
{
    return std::pow (10.0, db / 20.0);
}
} // namespace

EchoEngine::EchoEngine()
{
    // Targets come first, then the snap: the smoothers start on the default settings and not on a
    // glide from zero.
    setTargets();
    for (auto* s : { &motor, &loopGain, &echoLevel, &reverbLevel, &eraseResidual, &driveCal, &springFade })
        s->snap();
    for (auto& e : enables)
        e.snap();
    arrowFade.current = arrowFade.target = 1.0;
}

int EchoEngine::prepare (double sampleRate, int, int)
{
    // A rate that is not finite falls back to 48000 Hz, since clamping cannot repair a NaN.
    rate = std::isfinite (sampleRate) ? std::clamp (sampleRate, 8000.0, 384000.0) : 48000.0;

    tape.allocate();

    // The motor glides far more slowly than the levels, so a rate change bends the pitch of the
    // echoes already on the tape.
    motor.setTime (0.25, rate);
    loopGain.setTime (0.03, rate);
    echoLevel.setTime (0.03, rate);
    reverbLevel.setTime (0.03, rate);
    eraseResidual.setTime (0.05, rate);
    driveCal.setTime (0.05, rate);
    for (auto& e : enables)
        e.setTime (0.02, rate);
    springFade.setTime (0.02, rate);
    arrowFade.setTime (0.03, rate);

    constexpr double bandHz[] { 7200.0, 7200.0, 8000.0 };
    for (size_t i = 0; i < recordBand.size(); ++i)
        recordBand[i].coefficient = splat (onePoleForFrequency (std::min (bandHz[i], 0.45 * rate), rate));
    toneLow.coefficient = splat (onePoleForFrequency (350.0, rate));
    toneHigh.coefficient = splat (onePoleForFrequency (2200.0, rate));

    flutterCoefficient = onePoleForFrequency (8.0, rate);
    thumpCoefficient = onePoleForFrequency (90.0, rate);
    springMeterCoefficient = onePoleForFrequency (12.0, rate);

    springs.prepare (rate, tankSeed);
    // The seat comes before the two updates, which read its wear and tension values. reset goes
    // last, so the smoothers snap with their new times set.
    seatUnit();
    updateReplayCorner();
    updateTension();
    reset();
    return 0;
}

void EchoEngine::configure (const EchoSettings& settings) noexcept
{
    current = settings;
    // The mode less one indexes headsOfMode, so a value outside 1 to 12 would read past the table.
    current.mode = std::clamp (current.mode, 1, 12);
    current.unit = std::clamp (current.unit, 1, 8);
    current.arrow = (std::int8_t) std::clamp ((int) current.arrow, 0, 2);

    if (current.arrow != previousArrow)
    {
        // The fade restarts from the arrow in force until now; runSample reads both arrows until
        // it has nearly finished.
        oldArrow = previousArrow;
        arrowFade.current = 0.0;
        arrowFade.target = 1.0;
    }
    previousArrow = current.arrow;

    setTargets();

    // The two less-than tests together mean "differs". Seating is skipped when nothing changed, as
    // it recomputes every scatter value and several powers.
    if (current.unit != seatedUnit || current.pair < seatedPair || seatedPair < current.pair)
        seatUnit();

    updateReplayCorner();
    updateTension();
}

void EchoEngine::setTargets() noexcept
{
    const auto& s = current;

    for (size_t h = 0; h < enables.size(); ++h)
        enables[h].target = headsOfMode[s.mode - 1][h] ? 1.0 : 0.0;
    springFade.target = s.mode >= firstSpringMode ? 1.0 : 0.0;

    // Equal steps of the control give equal speed ratios: 0.5 lands on minimumIps times the square
    // root of speedRange. The motor meter in process inverts this.
    motor.target = minimumIps * std::pow (speedRange, std::clamp (s.rate, 0.0, 1.0));
    // A setting of 0.72 gives a feedback gain of 1, and full gives about 1.39. Above 1 the repeats
    // can build up, and the saturation or clip in runSample bounds them.
    loopGain.target = std::clamp (s.intensity, 0.0, 1.0) / 0.72;
    echoLevel.target = std::clamp (s.echoVolume, 0.0, 1.0);
    reverbLevel.target = std::clamp (s.reverbVolume, 0.0, 1.0);
    // The control runs from -50 dB at 0 to -18 dB at 1; this is how much of the old recording
    // survives each pass.
    eraseResidual.target = decibelsToGain (32.0 * std::clamp (s.erase, 0.0, 1.0) - 50.0);
    driveCal.target = std::clamp (s.cal, 1.0, 3.0);
    // One is taken off because the band is added to the unfiltered signal: 0 dB adds nothing, and
    // +8 dB, a gain of 2.51, adds 1.51 times the band. These two gains take effect at once,
    // without a smoother.
    bassGain = decibelsToGain (8.0 * std::clamp (s.bass, -1.0, 1.0)) - 1.0;
    trebleGain = decibelsToGain (8.0 * std::clamp (s.treble, -1.0, 1.0)) - 1.0;
}

void EchoEngine::seatUnit() noexcept
{
    const int unit = current.unit;
    // The partner lies two units on, wrapped into 1 to 8, and is never the unit itself: 1 pairs
    // with 3, 7 with 1, 8 with 2.
    const int partner = ((unit + 1) % 8) + 1;
    const double p = std::clamp (current.pair, 0.0, 1.0);

    for (int h = 0; h < 3; ++h)
    {
        const auto tag = 0x48440000u + (std::uint32_t) h;
        const double left = 0.5 * unitScatter (unit, tag);
        offsetsDb[0][(size_t) h] = left;
        // At a pair of 0 the right channel repeats the left's offset; at 1 it is wholly the
        // partner's.
        offsetsDb[1][(size_t) h] = lerp (left, 0.5 * unitScatter (partner, tag), p);
    }

    for (size_t h = 0; h < 3; ++h)
        headGains[h] = pairOf (decibelsToGain (offsetsDb[0][h]), decibelsToGain (offsetsDb[1][h]));

    constexpr std::uint32_t wearTag = 0x57454152u;
    // The absolute value lets a unit's scatter add wear but not take it away.
    wearSeat[0] = 0.1 * std::abs (unitScatter (unit, wearTag));
    wearSeat[1] = lerp (wearSeat[0], 0.1 * std::abs (unitScatter (partner, wearTag)), p);

    // These three are single values shared by both channels, so the pair setting does not touch
    // them.
    flutterAmount = 1.0 + 0.35 * unitScatter (unit, 0x464C5401u);
    eraseSpread = 0.15 * std::abs (unitScatter (unit, 0x45525301u));
    tensionTrim = 0.2 * unitScatter (unit, 0x54454E53u);

    seatedUnit = unit;
    seatedPair = current.pair;
}

void EchoEngine::updateReplayCorner() noexcept
{
    const double a = std::clamp (current.azimuth, -1.0, 1.0);

    double corners[2];
    for (size_t i = 0; i < 2; ++i)
    {
        const double w = std::clamp (current.wowWear + wearSeat[i], 0.0, 1.2);
        // Wear and azimuth both darken the replay, and the square makes either tilt direction
        // count alike. With no wear or tilt the corner is 6800 Hz; a wear of 0.5 brings it to
        // about 2957 Hz, and full tilt alone to about 2429 Hz.
        corners[i] = 6800.0 / (1.0 + 2.6 * w + 1.8 * a * a);
    }
    replayFirst.coefficient = pairOf (cornerCoefficient (corners[0], rate), cornerCoefficient (corners[1], rate));
    replaySecond.coefficient = pairOf (cornerCoefficient (1.35 * corners[0], rate), cornerCoefficient (1.35 * corners[1], rate));
}

void EchoEngine::updateTension() noexcept
{
    // A tension of 0 gives a 1.2 s decay with 4200 Hz damping, and 1 gives 3.4 s with 6600 Hz.
    const double t = std::clamp (current.tension + tensionTrim, 0.0, 1.0);
    SpringTankSettings s;
    s.decaySeconds = (float) (t * 2.2 + 1.2);
    s.size = 0.45f;
    s.dampingHz = (float) (t * 2400.0 + 4200.0);
    s.chirpHz = 4200.0f;
    s.dispersion = 0.75f;
    s.coupling = 0.35f;
    s.drive = 1.0f;
    s.modulation = 0.2f;
    s.width = 0.9f;

    const auto& held = springs.settings();
    // Decay and damping are the two that follow the tension. Size and width are constants here, so
    // they differ only while the tank still holds settings from elsewhere.
    const bool same = ! (held.decaySeconds < s.decaySeconds || s.decaySeconds < held.decaySeconds)
                   && ! (held.dampingHz < s.dampingHz || s.dampingHz < held.dampingHz) && ! (held.size < s.size || s.size < held.size)
                   && ! (held.width < s.width || s.width < held.width);

    // Re-targeting with the same settings changes nothing; most blocks skip it.
    if (! same)
        springs.setSettings (s);
}

void EchoEngine::reset() noexcept
{
    tape.clear();

    position = 0.0;
    // The targets are refreshed before the snap, so a reset lands on the present settings instead
    // of gliding there.
    setTargets();
    for (auto* s : { &motor, &loopGain, &echoLevel, &reverbLevel, &eraseResidual, &driveCal, &springFade })
        s->snap();
    for (auto& e : enables)
        e.snap();
    speedIps = motor.current;
    arrowFade.current = arrowFade.target = 1.0;
    oldArrow = previousArrow = current.arrow;

    for (auto& band : recordBand)
        band.state = DoublePair {};
    replayFirst.state = replaySecond.state = toneLow.state = toneHigh.state = DoublePair {};
    history = {};

    // The four positions start one cell apart and end at 0, so the first spans writeCells sees are
    // above zero. With lastWritten at -1, cell 0 is the first to be written.
    positions = { -3.0, -2.0, -1.0, 0.0 };
    lastWritten = -1;
    flutterState = thumpState = springMeter = 0.0;
    // The seed is fixed, so the flutter noise repeats exactly after each reset.
    flutterGenerator = 0x243f6a88u;
    saturationPeak = 0.0;
    lastMotor = motor.current;
    lastErase = 0.0;
    lastPhase = 0.0;
    lastLoopGain = 0.0;
    meterBlock = {};
}

inline double EchoEngine::spliceGain (double cellPosition, double window, double depth) const noexcept
{
    // Flooring folds negative positions into the loop as well; s is then the distance to the
    // splice at cell 0, from either side.
    const double m = cellPosition - floorOf (cellPosition * perCell) * loopCells;
    const double s = std::min (m, loopCells - m);

    if (s >= window)
        return 1.0;

    // A raised cosine: with a depth of 0.5 and a window of 100 cells, the gain is 0.5 at the
    // splice, 0.75 at 50 cells and back to 1 at 100.
    return 1.0 - depth * (1.0 + std::cos (std::numbers::pi * s / window)) * 0.5;
}

namespace
{
// Where a reversed reading of segment `segment` (one head distance long) reads at d: backwards
// over the segment, or in a palindrome's odd segments forwards, two distances later.
double segmentReadPoint (double d, double distance, double segment, int arrow) noexcept
{
    const bool odd = ((std::int64_t) segment & 1) != 0;
    // With a distance of 100, d from 200 to 300 reads cells 200 down to 100. For d from 300 to
    // 400, arrow 1 then reads the same stretch upwards, 100 to 200, while arrow 2 reads 300 down
    // to 200.
    return arrow == 1 && odd ? d - 2.0 * distance : 2.0 * segment * distance - d;
}
} // namespace

inline DoublePair EchoEngine::readArrow (double d, double distance, double turnaround, int arrow) const noexcept
{
    if (arrow == 0)
        return tape.read (d);

    // The tape only moves forwards; only the read point changes. Near a segment's end the next
    // segment's reading fades in.
    const double k = floorOf (d / distance);
    const double into = d - k * distance;
    DoublePair value = tape.read (segmentReadPoint (d, distance, k, arrow));

    if (into > distance - turnaround)
    {
        // With a distance of 100 and a turnaround of 20, 90 cells into the segment is an even
        // blend. The next segment is fully in by the time k steps up, so the jump of the read
        // point is not heard as a click.
        const double t = std::min (1.0, (into - (distance - turnaround)) / turnaround);
        value = t * tape.read (segmentReadPoint (d, distance, k + 1.0, arrow)) + (1.0 - t) * value;
    }

    return value;
}

double EchoEngine::readPoint (int head, int arrow) const noexcept
{
    const double distance = headInches[(size_t) std::clamp (head, 0, 2)] * TapeLoop::cellsPerInch;
    const double d = position - distance;
    // Follows the same read point as readArrow, but leaves out the blend near a segment's end.
    return arrow == 0 ? d : segmentReadPoint (d, distance, floorOf (d / distance), arrow);
}

inline void EchoEngine::writeCells (double erase, double window, double depth) noexcept
{
    const double p1 = positions[1];
    const double p2 = positions[2];
    const double span = p2 - p1;
    // Writing stops at the third of the four positions, because the curve needs one recorded point
    // beyond the stretch it fills. The tape therefore trails the input by one sample.
    const auto last = (std::int64_t) floorOf (p2);

    // A slow tape may not reach a new cell for several samples, and a fast one may pass several in
    // one. The span test also keeps the division below from blowing up.
    if (! (span > 1.0e-12) || last <= lastWritten)
        return;

    const auto [y0, y1, y2, y3] = history;
    const DoublePair limit = splat (recordClip);

    for (auto u = lastWritten + 1; u <= last; ++u)
    {
        // With p1 at 10.4, p2 at 12.1 and cell 10 already written, cells 11 and 12 are filled at t
        // of about 0.35 and 0.94.
        const double t = std::clamp (((double) u - p1) / span, -0.5, 1.5);
        const auto wrapped = TapeLoop::wrap (u);
        const double z = spliceGain ((double) wrapped, window, depth);
        float* cell = tape.cell (wrapped);
        const DoublePair old { cell[0], cell[1] };
        // The splice weakens the new recording alone; what the erase left behind is not scaled by
        // it.
        const DoublePair written = pickGreater (pickLess (erase * old + z * catmullRom (y0, y1, y2, y3, t), limit), -limit);
        cell[0] = (float) written[0];
        cell[1] = (float) written[1];
    }

    lastWritten = last;
}

inline StereoSample EchoEngine::runSample (double xL, double xR) noexcept
{
    // A broken sample would enter the loop and stay there: it is silence to the echo.
    xL = std::isfinite (xL) ? xL : 0.0;
    xR = std::isfinite (xR) ? xR : 0.0;

    const double v = motor.step();
    const double w = std::clamp (current.wowWear, 0.0, 1.0);

    flutterGenerator = xorshift32 (flutterGenerator);
    const double noise = 2.0 * flutterGenerator / 4294967295.0 - 1.0;
    // The noise is smoothed to slow drift by an 8 Hz one-pole.
    flutterState += (6.0 * noise - flutterState) * flutterCoefficient;

    const double revolutions = position * perCell;
    // The phase makes one turn per pass of the loop, so the wow repeats with the tape's length.
    const double phase = revolutions - floorOf (revolutions);
    const double wow = 1.0 + (0.55 * flutterState + 0.45 * sineOfPhase (phase))
                                 * (0.012 * w * w + 0.0006) * flutterAmount;
    // Even an unworn tape dips by 1.5 % at the splice; full wear takes the dip to 76.5 %.
    const double depth = std::min (0.95, 0.015 + 0.75 * w * w);

    const double r = std::clamp (current.rail, 0.0, 1.25);
    // A rail of 1 gives full speed and a rail of 0 still a quarter of it. The floor keeps the tape
    // moving forwards, which the write and the windows rely on.
    speedIps = std::max (0.05, wow * v * (0.25 + 0.75 * r));
    // The windows grow with speed, so a splice dip or turnaround lasts equally long at any speed
    // above the floors.
    const double window = std::max (8.0, 96.0 * speedIps);
    const double turnaround = std::max (16.0, 192.0 * speedIps);
    position += speedIps * TapeLoop::cellsPerInch / rate;

    const double a = arrowFade.step();
    const int arrow = current.arrow;
    DoublePair sum {};
    double enabled = 0.0, dip = 0.0;

    for (size_t h = 0; h < 3; ++h)
    {
        // The share is stepped before the skip, so a head that is off can still fade in.
        const double e = enables[h].step();
        if (e < enabledBelow)
            continue;

        enabled += e;
        const double distance = headInches[h] * TapeLoop::cellsPerInch;
        const double d = position - distance;
        const double gain = spliceGain (d, window, depth);
        // The deepest dip among the heads drives the thump below.
        dip = std::max (dip, 1.0 - gain);

        DoublePair heard = readArrow (d, distance, turnaround, arrow);

        if (a < 0.9999)
            heard = a * heard + (1.0 - a) * readArrow (d, distance, turnaround, oldArrow);

        sum += gain * heard * headGains[h] * e;
    }

    // Three full heads are scaled by a third, so adding heads does not raise the level. Below a
    // total of 1 nothing is scaled, or a single head's fade-in would be cancelled.
    const double normalise = enabled > 1.0 ? 1.0 / enabled : 1.0;
    thumpState += (dip - thumpState) * thumpCoefficient;
    const double thump = thumpState * w * 0.6;

    const double fb = loopGain.step();
    const double k = driveCal.step();
    const double erase = std::min (1.0, (1.0 + eraseSpread) * eraseResidual.step());
    const double recordLevel = 0.85 + 0.15 * r;

    // The thump is the same in both channels, and being added before the feedback it is recorded
    // again.
    const DoublePair x = replaySecond.run (replayFirst.run (sum * normalise)) + thump;
    const DoublePair low = toneLow.run (x);
    const DoublePair high = x - toneHigh.run (x);
    const DoublePair tone = x + bassGain * low + trebleGain * high;

    DoublePair b { xL, xR };
    for (auto& band : recordBand)
        b = band.run (b);

    // The toned signal is what goes back to the tape, so bass and treble settings build up with
    // each repeat.
    const DoublePair rec = (b + fb * tone) * recordLevel;
    const DoublePair drive = 0.55 * k * rec;
    // Dividing by the same factor keeps quiet signals at unity gain while drive bends the loud
    // ones: a level of 1 comes out near 0.91 at a cal of 1 and near 0.56 at 3.
    DoublePair y = current.saturation ? tanhFastPair (drive) / (0.55 * k)
                                      : pickGreater (pickLess (rec, splat (recordClip)), splat (-recordClip));
    y = pairIsFinite (y) ? y : DoublePair {};
    const DoublePair reach = pickLess (pairAbs (drive), splat (1.0));
    // The peak decays once per channel, so a quiet sample lowers it by about 0.1 % in all.
    saturationPeak = std::max (reach[0], 0.9995 * saturationPeak);
    saturationPeak = std::max (reach[1], 0.9995 * saturationPeak);
    history = { history[1], history[2], history[3], y };

    // positions must shift along with history: writeCells pairs the two index by index.
    positions = { positions[1], positions[2], positions[3], position };
    writeCells (erase, window, depth);

    // The tank follows the mode through the same 20 ms glide as the heads, so leaving the
    // spring modes fades its ring out instead of cutting it.
    const double springShare = springFade.step();
    StereoSample spring;

    // The tank also runs with a silent input while it holds energy, so its tail rings out.
    if ((current.mode >= firstSpringMode || springShare >= enabledBelow)
        && (std::abs (xL) + std::abs (xR) > 1.0e-12 || springs.energy() > 1.0e-6))
    {
        spring = springs.process (xL, xR);
        spring.left *= springShare;
        spring.right *= springShare;
    }

    const double ev = echoLevel.step();
    const double rv = reverbLevel.step();

    springMeter += (std::abs (spring.left) + std::abs (spring.right) - springMeter) * springMeterCoefficient;
    lastMotor = v;
    lastErase = erase;
    lastPhase = phase;
    lastLoopGain = fb;

    return { tone[0] * ev + spring.left * rv, tone[1] * ev + spring.right * rv };
}

StereoSample EchoEngine::processSample (double xL, double xR) noexcept
{
    // meterBlock is not refreshed on this path; process does that after its samples.
    return runSample (xL, xR);
}

inline void EchoEngine::runSamples (float* left, float* right, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        const double xL = left[i];
        // A mono input feeds both sides, and only the left result is kept.
        const auto wet = runSample (xL, right != nullptr ? (double) right[i] : xL);
        left[i] = (float) wet.left;
        if (right != nullptr)
            right[i] = (float) wet.right;
    }
}

#if JX_ECHO_LANES
// The same samples built for AVX2 with fused multiply-add: the compiler may fuse a multiply and
// an add anywhere in them, which only changes rounding.
JX_ECHO_LANES_TARGET void EchoEngine::runSamplesInLanes (float* left, float* right, int numSamples) noexcept
{
    runSamples (left, right, numSamples);
}
#endif

void EchoEngine::process (float* const* channels, int numChannels, int numSamples) noexcept
{
    if (numChannels <= 0 || ! tape.isAllocated())
        return;

    float* left = channels[0];
    float* right = numChannels > 1 ? channels[1] : nullptr;

#if JX_ECHO_LANES
    // The tank's chosen path decides for the engine too, so AVX2 code is entered only where the
    // tank runs it.
    if (springs.pathInUse() == SpringPath::avx2)
        runSamplesInLanes (left, right, numSamples);
    else
#endif
        runSamples (left, right, numSamples);

    meterBlock.ips = (float) speedIps;
    meterBlock.motor = (float) std::clamp (std::log (lastMotor / minimumIps) / std::log (speedRange), 0.0, 1.0);
    meterBlock.gain = (float) lastLoopGain;
    meterBlock.sat = (float) saturationPeak;
    meterBlock.splice = (float) lastPhase;
    // The floor stops the meter at -120 dB, as lastErase is 0 after a reset.
    meterBlock.ghost = (float) (20.0 * std::log10 (std::max (lastErase, 1.0e-6)));
    meterBlock.spring = (float) springMeter;
}
} // namespace jx::echo
