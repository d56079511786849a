/*
 * Connects one plug-in unit to a rack segment shared between processes, in which each unit owns a
 * slot. For each block, update() comes first: it attaches if needed, refreshes the slot and
 * returns the supply gain. It also sets the position, play state and host-alive flag that
 * injectInterference() and publish() work from. Interference is read from the neighbours' rings,
 * and publish() writes this unit's own ring for them. Nothing waits for another process: slots are
 * claimed by compare-and-swap, ring entries carry sequence numbers, and values read from the
 * segment are checked before use. Without a usable segment the gain is 1 and the audio is left
 * alone.
 */
#include "shell/chassis/ChassisClient.h"

#include "shell/chassis/ChassisShared.h"
#include "shell/platform/Clock.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>

namespace jx
{
namespace
{
    // Blocks between attempts to open a segment, so a missing rack does not cost a system call in
    // every block.
    constexpr int kRetryBlocks = 200;
    constexpr uint32_t kOwnerTokenMultiplier = 0x9E3779B1u;

    constexpr double kAttackSeconds = 0.005;
    constexpr double kReleaseSeconds = 0.1;
    constexpr double kRippleSmoothingSeconds = 0.0004;
    constexpr double kStepWindowSeconds = 0.1;
    constexpr double kMinStepWindowSamples = 8192.0;

    constexpr double kBroadcastCornerHz = 600.0, kBroadcastCrossMix = 0.5;
    constexpr double kConsoleCornerHz = 1500.0, kConsoleCrossMix = 0.32;

    // Bounds on what other processes write. A neighbour's sample beyond +24 dBFS, a ripple level
    // beyond the rail (2 would swing a unit's supply down to 0) or a mains frequency no supply
    // has are not believed.
    constexpr float kMaxNeighbourSample = 16.0f;
    constexpr double kMaxRippleLevel = 2.0;
    constexpr int32_t kMaxMainsHz = 1000;
    constexpr float kMaxNoiseDb = 0.0f;

    constexpr uint32_t kNoiseMultiplier = 1664525u;
    constexpr uint32_t kNoiseIncrement = 1013904223u;
    constexpr double kNoiseScale = 1.0 / 8388608.0; // 2^-23

    // Per-sample step of a one-pole smoother that covers about 63 percent of a jump in the given
    // time. For 5 ms at 48 kHz it is 1 - exp(-1/240), about 0.0042.
    double coefficientFor (double seconds, double rate) noexcept
    {
        return 1.0 - std::exp (-1.0 / (rate * seconds));
    }

    // A supply gain from the segment is believed only between 0 (exclusive) and 1.
    bool isUsableGain (double gain) noexcept
    {
        // A NaN fails both comparisons and is refused as well.
        return gain > 0.0 && gain <= 1.0;
    }

    float neighbourSample (float x) noexcept
    {
        return std::isfinite (x) ? std::clamp (x, -kMaxNeighbourSample, kMaxNeighbourSample) : 0.0f;
    }

    float finiteOrZero (float x) noexcept
    {
        return std::isfinite (x) ? x : 0.0f;
    }

    bool isSlotIndex (int32_t value) noexcept
    {
        return value >= 0 && value < kChassisSlotCount;
    }

    // A high-pass made by subtracting a one-pole low-pass from the input. Each output gets its own
    // side plus a crossMix share of the other; in mono only the left sum is written. The low-pass
    // states belong to the caller, so they carry on from block to block.
    struct CrosstalkFilter
    {
        double gain, coeff, crossMix;

        void add (double xLeft, double xRight, float* left, float* right, int k, double& lowLeft,
                  double& lowRight) const noexcept
        {
            lowLeft += (xLeft - lowLeft) * coeff;
            lowRight += (xRight - lowRight) * coeff;
            const double highLeft = xLeft - lowLeft;
            const double highRight = xRight - lowRight;
            left[k] += float (gain * (highLeft + crossMix * highRight));
            if (right != nullptr)
                right[k] += float (gain * (highRight + crossMix * highLeft));
        }
    };
} // namespace

// Maps the amount to decibels in two straight lines: -70 dB just above 0, -45 dB at two thirds and
// -25 dB at 1. The result is shared out over count + 1, so amount 1 with 3 occupied slots gives
// 0.0562 / 4, about 0.014. Zero, negative and NaN amounts give 0.
double crosstalkGain (double amount, int count) noexcept
{
    if (! (amount > 0.0))
        return 0.0;
    amount = std::min (amount, 1.0);
    constexpr double knee = 2.0 / 3.0;
    const double db = amount <= knee ? amount / knee * 25.0 - 70.0 : (amount - knee) / (1.0 / 3.0) * 20.0 - 45.0;
    // Widened before adding 1, so the largest int cannot overflow, and held to at least 1 against
    // a negative count.
    const auto divisor = std::max<int64_t> (1, int64_t (count) + 1);
    return std::pow (10.0, db / 20.0) / double (divisor);
}

ChassisClient::ChassisClient() noexcept
{
    // Read the process namespace here, off the audio thread.
    chassisNamespace();
}

// Characters beyond kChassisNamespaceLength are dropped.
ChassisClient::ChassisClient (std::string_view nameSpace) noexcept : ownNamespace (true)
{
    for (; namespaceLength < nameSpace.size() && namespaceLength < kChassisNamespaceLength; ++namespaceLength)
        namespaceText[namespaceLength] = nameSpace[namespaceLength];
}

ChassisClient::~ChassisClient()
{
    detach();
}

void ChassisClient::prepare (double rate, const char* newTypeName, float newIdleDraw, float newLevelDraw,
                             float newRipplePickup, float newNoiseDb) noexcept
{
    // Zero first, so the 16-byte comparisons and copies never carry an older, longer name.
    std::memset (typeName, 0, sizeof (typeName));
    std::snprintf (typeName, sizeof (typeName), "%s", newTypeName != nullptr ? newTypeName : "");
    idleDraw = newIdleDraw;
    levelDraw = newLevelDraw;
    ripplePickup = newRipplePickup;
    noiseDb = newNoiseDb;
    // A zero, negative or non-finite rate falls back to 48 kHz, because the coefficients here and
    // the phase steps later divide by it.
    sampleRate = (rate > 0.0 && std::isfinite (rate)) ? rate : 48000.0;

    attackCoeff = coefficientFor (kAttackSeconds, sampleRate);
    releaseCoeff = coefficientFor (kReleaseSeconds, sampleRate);
    envelope = 0.0;
    for (auto& n : neighbours)
        n = NeighbourState {};
    rippleCoeff = coefficientFor (kRippleSmoothingSeconds, sampleRate);
    ripplePhase = 0.0;
    rippleState = 0.0;
    supplyRipplePhase = 0.0;
    supplyRippleState = 0.0;
    supplyGain = 1.0;
    // Zero lets the next attach() try to open the segment at once.
    retryCountdown = 0;
}

// Out-of-range frames are clamped and the current one is left attached. On a real change the old
// slot is released before frame moves on, and the new segment is opened by the next update().
void ChassisClient::selectFrame (int newFrame) noexcept
{
    newFrame = std::clamp (newFrame, kChassisFirstFrame, kChassisLastFrame);
    if (newFrame == frame)
        return;
    detach();
    frame = newFrame;
    retryCountdown = 0;
}

// The name is cut to fit with its terminator, then stored element by element for exchangeSupply()
// to pick up.
void ChassisClient::setTrackIdentity (const char* utf8Name, uint32_t argbColour) noexcept
{
    char bounded[kChassisTrackNameSize] {};
    std::snprintf (bounded, sizeof (bounded), "%s", utf8Name != nullptr ? utf8Name : "");
    chassis::copyIn (trackName, bounded, sizeof (trackName));
    chassis::store (trackColour, argbColour);
    // Set last and with release order, so whoever sees the flag also sees the name and colour
    // stored before it.
    identityDirty.store (1, std::memory_order_release);
}

bool ChassisClient::openSegment() noexcept
{
    return ownNamespace ? segment.openExisting (frame, std::string_view (namespaceText, namespaceLength))
                        : segment.openExisting (frame);
}

// Returns true only while this unit owns a slot. It drops an invalid segment, confirms a slot held
// earlier, opens the segment when the countdown allows, and finally claims a free slot.
bool ChassisClient::attach() noexcept
{
    // A header that stopped validating is let go like a missing segment.
    if (segment.isOpen() && ! segment.isValid())
    {
        detach();
        retryCountdown = kRetryBlocks;
        return false;
    }

    if (slotIndex >= 0)
    {
        // Ownership is checked again on each call, because another process can free or take the
        // slot.
        if (chassis::load (segment.slot (slotIndex).owner) == ownerToken)
            return true;
        slotIndex = -1; // freed or taken while this unit was silent
    }

    if (! segment.isOpen())
    {
        // After a failed attempt the counter is 200, so the next 199 calls return here and the
        // 200th tries again. From 0 the first call goes straight through.
        if (--retryCountdown > 0)
            return false;
        retryCountdown = kRetryBlocks;
        if (! openSegment())
            return false;
    }

    if (ownerToken == 0)
    {
        const auto address = uint32_t (reinterpret_cast<uintptr_t> (this));
        // Mixes the object's address with the process ID, so units within one process and across
        // processes get different tokens in practice. The lowest bit is forced on because 0 marks
        // a free slot.
        ownerToken = (address - platform::currentProcessId() * kOwnerTokenMultiplier) | 1u;
    }

    // First the slots this type held before, so a reopened project keeps its rack positions.
    for (int pass = 0; pass < 2; ++pass)
        for (int index = 0; index < kChassisSlotCount; ++index)
        {
            auto& slot = segment.slot (index);
            if (pass == 0 && ! chassis::equalsShared (slot.typeName, typeName, kChassisTypeNameSize))
                continue;
            // Succeeds only if the slot is still free at this instant, so two units racing for it
            // cannot both win. The second pass drops the name test and takes the first free slot.
            if (chassis::compareAndSwap (slot.owner, 0, ownerToken))
            {
                claim (index);
                return true;
            }
        }
    return false;
}

// Call it only after winning the slot's owner field. It replaces what the previous holder left
// behind; the -1 in position and lastRingEntry keeps neighbours from playing that holder's old
// audio.
void ChassisClient::claim (int index) noexcept
{
    auto& slot = segment.slot (index);
    chassis::copyIn (slot.typeName, typeName, kChassisTypeNameSize);
    chassis::store (slot.idleDraw, idleDraw);
    chassis::store (slot.levelDraw, levelDraw);
    chassis::store (slot.ripplePickup, ripplePickup);
    chassis::store (slot.draw, 1.0f);
    chassis::store (slot.noiseDb, noiseDb);
    chassis::store (slot.position, int64_t (-1));
    chassis::store (slot.lastRingEntry, int32_t (-1));
    chassis::store (slot.heartbeat, platform::tickMilliseconds());
    // Makes the exchangeSupply() call that led here write the track name and colour into the new
    // slot.
    identityDirty.store (1, std::memory_order_release);
    slotIndex = index;
}

void ChassisClient::detach() noexcept
{
    // Frees the slot only if it still carries this unit's token; one that has since passed to
    // another unit is left alone.
    if (slotIndex >= 0 && segment.isOpen())
        chassis::compareAndSwap (segment.slot (slotIndex).owner, ownerToken, 0);
    slotIndex = -1;
    segment.close();
}

double ChassisClient::update (int64_t newPosition, bool nowPlaying, double draw) noexcept
{
    position = newPosition;
    playing = nowPlaying;
    // Cleared first because exchangeSupply() may return before it reads the host's heartbeat; a
    // stale true would let interference continue without a rack.
    hostAlive = false;
    supplyGain = exchangeSupply (draw);
    return supplyGain;
}

double ChassisClient::exchangeSupply (double draw) noexcept
{
    if (! attach() || slotIndex < 0)
        return 1.0;

    auto& slot = segment.slot (slotIndex);
    const int64_t now = platform::tickMilliseconds();
    chassis::store (slot.heartbeat, now);
    // -1 stands for stopped.
    chassis::store (slot.position, playing ? position : int64_t (-1));
    chassis::store (slot.sampleRate, sampleRate);
    chassis::store (slot.draw, std::isfinite (draw) ? float (draw) : 1.0f);

    // The flag is cleared before the copy. If a new name arrives while copying, the flag is set
    // again afterwards and the next update writes the complete name.
    if (identityDirty.exchange (0, std::memory_order_acq_rel) != 0)
    {
        char name[kChassisTrackNameSize];
        for (size_t i = 0; i < sizeof (name); ++i)
            name[i] = chassis::load (trackName[i]);
        chassis::copyIn (slot.trackName, name, sizeof (name));
        chassis::store (slot.trackColour, chassis::load (trackColour));
    }

    const auto& header = segment.header();
    // A heartbeat from further ahead than the same allowance is as untrustworthy as an old one.
    const int64_t hostBeat = chassis::load (header.hostHeartbeat);
    hostAlive = hostBeat > now - kChassisHostAliveMs && hostBeat < now + kChassisHostAliveMs;
    const int64_t hostPosition = chassis::load (header.hostPosition);

    // The live rack applies when this unit is stopped, when the host gives no position, or when
    // both are in step. At 48 kHz, positions 100000 and 105000 are in step, whereas 100000 and
    // 120000 are not, and the recorded timeline is used. A dead host leaves the timeline for
    // playback and a gain of 1 when stopped.
    if (hostAlive && (! playing || hostPosition == -1 || inStep (position, hostPosition)))
        return rackSupply();
    if (! hostAlive && ! playing)
        return 1.0;
    return timelineSupply();
}

// The position's own drop and the common sag multiply: a drop of 0.05 with a sag of 0.9 gives
// 0.855. A unit without a rack position has no drop, and an implausible value in either yields 1
// for the whole.
double ChassisClient::rackSupply() const noexcept
{
    const auto& header = segment.header();
    const int rackPos = rackPosition();
    const double drop = rackPos >= 0 ? double (chassis::load (header.busbarDrop[rackPos])) : 0.0;
    const double sag = chassis::load (header.sagGain);
    if (! (drop >= 0.0 && drop <= 1.0) || ! isUsableGain (sag))
        return 1.0;
    return (1.0 - drop) * sag;
}

// A position without a bin, or a bin without a usable gain, counts as full supply.
double ChassisClient::timelineSupply() const noexcept
{
    const int bin = timelineBin (position, sampleRate);
    if (bin < 0)
        return 1.0;
    const double recorded = chassis::load (segment.header().sagTimeline[bin]);
    return isUsableGain (recorded) ? recorded : 1.0;
}

int ChassisClient::rackPosition() const noexcept
{
    if (slotIndex < 0)
        return -1;
    const auto& header = segment.header();
    for (int p = 0; p < kChassisRackPositions; ++p)
        if (chassis::load (header.rackOrder[p]) == slotIndex)
            return p;
    return -1;
}

// Computed in double precision, so positions anywhere in the 64-bit range cannot overflow.
bool ChassisClient::inStep (int64_t a, int64_t b) const noexcept
{
    // A tenth of a second, but at least 8192 samples: 48 kHz would give 4800 and so uses 8192,
    // while 96 kHz uses 9600.
    const double window = std::max (kMinStepWindowSamples, std::trunc (sampleRate * kStepWindowSeconds));
    return std::abs (double (a) - double (b)) <= window;
}

// Writes level and mainsHz only when it returns true. Requiring twice the mains frequency to stay
// below the sample rate keeps addRipple()'s phase step under 1, where a single subtraction is
// enough to wrap it.
bool ChassisClient::readMainsRipple (double& level, double& mainsHz) const noexcept
{
    // A departed or stalled rack hums no more: its last ripple level stays in the segment.
    if (! hostAlive || slotIndex < 0 || ! segment.isOpen() || rackPosition() < 0)
        return false;
    const auto& header = segment.header();
    const double r = chassis::load (header.rippleLevel);
    const int32_t m = chassis::load (header.mainsHz);
    if (! (r > 0.0) || ! std::isfinite (r) || m <= 0 || m > kMaxMainsHz || ! (2.0 * m < sampleRate))
        return false;
    level = std::min (r, kMaxRippleLevel);
    mainsHz = double (m);
    return true;
}

// Adds to the buffers in place; right may be null for mono. It uses the state left by update(), so
// that has to run earlier in the same block.
void ChassisClient::injectInterference (float* left, float* right, int numSamples) noexcept
{
    // Crosstalk and ripple come through the rack, so only while it is alive.
    if (! hostAlive || slotIndex < 0 || ! segment.isOpen() || left == nullptr || numSamples <= 0)
        return;

    const auto& header = segment.header();
    // This unit's own slot is counted too.
    int occupied = 0;
    for (int index = 0; index < kChassisSlotCount; ++index)
        if (chassis::load (segment.slot (index).owner) != 0)
            ++occupied;

    const float amount = chassis::load (header.crosstalk);
    const double gain = std::isfinite (amount) ? crosstalkGain (amount, occupied) : 0.0;
    // Also skips the ripple at the end, so a crosstalk amount of 0 silences both.
    if (! (gain > 0.0))
        return;

    const bool broadcast = chassis::load (header.character) == kChassisCharacterBroadcast;
    const double corner = broadcast ? kBroadcastCornerHz : kConsoleCornerHz;
    const double crossMix = broadcast ? kBroadcastCrossMix : kConsoleCrossMix;
    const double coeff = 1.0 - std::exp (-2.0 * std::numbers::pi * corner / sampleRate);

    const int rackPos = rackPosition();
    if (rackPos < 0)
        return;

    // Side 0 is the position before this one and side 1 the one after. The ends do not wrap
    // around, so a unit at either end has at most one neighbour.
    for (int side = 0; side < 2; ++side)
    {
        const int neighbourPos = rackPos + (side == 0 ? -1 : 1);
        if (neighbourPos < 0 || neighbourPos >= kChassisRackPositions)
            continue;
        const int32_t index = chassis::load (header.rackOrder[neighbourPos]);
        if (! isSlotIndex (index))
            continue;
        const auto& neighbour = segment.slot (index);
        if (chassis::load (neighbour.owner) == 0)
            continue;
        // Filter and noise states belong to the side, not to the slot that happens to sit there.
        mixNeighbour (neighbour, neighbours[side], left, right, numSamples, gain, coeff, crossMix);
    }

    addRipple (left, right, numSamples);
}

void ChassisClient::mixNeighbour (const ChassisSlot& neighbour, NeighbourState& state, float* left, float* right,
                                  int numSamples, double gain, double filterCoeff, double crossMix) noexcept
{
    if (mixLiveEntry (neighbour, state, left, right, numSamples, gain, filterCoeff, crossMix))
        return;

    // No usable entry, out of step, stopped, or a torn read (whose samples stay added).
    const float floorDb = chassis::load (neighbour.noiseDb);
    // A non-finite floor gives silence, and one above 0 dB counts as 0 dB. The filter runs even on
    // silence, so its state decays instead of freezing.
    const double amplitude = std::isfinite (floorDb) ? std::pow (10.0, std::min (floorDb, kMaxNoiseDb) / 20.0) : 0.0;
    const CrosstalkFilter filter { gain, filterCoeff, crossMix };
    for (int k = 0; k < numSamples; ++k)
    {
        state.noiseLeft = state.noiseLeft * kNoiseMultiplier + kNoiseIncrement;
        state.noiseRight = state.noiseRight * kNoiseMultiplier + kNoiseIncrement;
        // The shift leaves 24 bits, 0 to 2^24 - 1; scaled by 2^-23 and lowered by 1 they cover -1
        // up to just below 1.
        const double noiseLeft = (double (state.noiseLeft >> 8) * kNoiseScale - 1.0) * amplitude;
        const double noiseRight = (double (state.noiseRight >> 8) * kNoiseScale - 1.0) * amplitude;
        filter.add (noiseLeft, noiseRight, left, right, k, state.lowpassLeft, state.lowpassRight);
    }
}

// The neighbour's newest ring entry, read without waiting; true when it was read whole.
bool ChassisClient::mixLiveEntry (const ChassisSlot& neighbour, NeighbourState& state, float* left, float* right,
                                  int numSamples, double gain, double filterCoeff, double crossMix) noexcept
{
    if (! playing || position < 0)
        return false;
    // Pairs with the release store at the end of writeRing(), so the entry it names is visible as
    // finished.
    const int32_t newest = chassis::load (neighbour.lastRingEntry, std::memory_order_acquire);
    if (newest < 0 || newest >= kChassisRingLength)
        return false;

    const auto& entry = neighbour.ring[newest];
    const uint32_t before = chassis::load (entry.sequence, std::memory_order_acquire);
    // An odd sequence means the owner is writing the entry right now.
    if ((before & 1u) != 0)
        return false;
    // Acquire loads of the contents: a value from a newer write brings its odd sequence along.
    constexpr auto acquire = std::memory_order_acquire;
    const int64_t entryPosition = chassis::load (entry.position, acquire);
    const uint32_t count = chassis::load (entry.count, acquire);
    if (entryPosition == -1 || ! inStep (entryPosition, position) || count < 1 || count > uint32_t (kChassisEntryCapacity))
        return false;

    const CrosstalkFilter filter { gain, filterCoeff, crossMix };
    // Samples beyond the entry's count get no crosstalk: an entry of 256 in a block of 512 reaches
    // only the first half.
    const int used = std::min (int (count), numSamples);
    for (int k = 0; k < used; ++k)
        filter.add (neighbourSample (chassis::load (entry.left[k], acquire)),
                    neighbourSample (chassis::load (entry.right[k], acquire)), left, right, k, state.lowpassLeft,
                    state.lowpassRight);

    // An unchanged sequence shows that no write began while the samples were read. Otherwise the
    // caller adds the noise floor on top.
    return chassis::load (entry.sequence) == before;
}

// Adds a smoothed falling sawtooth at twice the mains frequency. For 50 Hz at 48 kHz the step is
// 100 / 48000, one cycle in 480 samples.
void ChassisClient::addRipple (float* left, float* right, int numSamples) noexcept
{
    double level = 0.0, mainsHz = 0.0;
    if (! readMainsRipple (level, mainsHz))
        return;

    const double increment = 2.0 * mainsHz / sampleRate;
    double phase = ripplePhase;
    // While playing, the phase follows from the timeline position, so the same place in the song
    // has the same phase in each unit. When stopped it runs on from the previous block.
    if (playing && position >= 0)
    {
        const double timelinePhase = double (position) * increment;
        phase = timelinePhase - std::floor (timelinePhase);
    }

    const double amplitude = double (ripplePickup) * level * 0.5;
    for (int k = 0; k < numSamples; ++k)
    {
        phase += increment;
        if (phase >= 1.0)
            phase -= 1.0;
        rippleState += (0.5 - phase - rippleState) * rippleCoeff;
        const auto value = float (rippleState * amplitude);
        left[k] += value;
        if (right != nullptr)
            right[k] += value;
    }
    ripplePhase = phase;
}

// Call it after update(), whose position and play state are stamped on the ring entries. Without a
// slot it returns before touching the envelope.
void ChassisClient::publish (const float* left, const float* right, int numSamples) noexcept
{
    if (slotIndex < 0 || ! segment.isOpen() || left == nullptr || numSamples < 0)
        return;

    for (int k = 0; k < numSamples; ++k)
    {
        double x = std::fabs (double (left[k]));
        if (right != nullptr)
            x = std::max (x, std::fabs (double (right[k])));
        if (! (x <= 1.0)) // also a non-finite sample
            x = 1.0;
        // Rises with the 5 ms attack and falls with the 100 ms release. Since x is held to 1, the
        // envelope stays within 0..1.
        envelope += (x - envelope) * (x > envelope ? attackCoeff : releaseCoeff);
    }

    auto& slot = segment.slot (slotIndex);
    chassis::store (slot.level, float (envelope));
    chassis::store (slot.blockSize, uint32_t (numSamples));
    writeRing (slot, left, right, numSamples);
    writeLevelHistory (slot, numSamples);
}

// Splits a block longer than one entry over several, each stamped with its own start position. If
// the block is longer than the whole ring, the oldest entries are overwritten.
void ChassisClient::writeRing (ChassisSlot& slot, const float* left, const float* right, int numSamples) noexcept
{
    for (int offset = 0; offset < numSamples; offset += kChassisEntryCapacity)
    {
        const int count = std::min (kChassisEntryCapacity, numSamples - offset);
        const int32_t last = chassis::load (slot.lastRingEntry);
        // The last index comes from shared memory, so an invalid one, like the -1 of a new slot,
        // restarts the ring at 0.
        const int next = (last >= 0 && last < kChassisRingLength) ? (last + 1) % kChassisRingLength : 0;
        auto& entry = slot.ring[next];

        // Odd while being written. The contents are release stores, so a reader that sees any
        // of them also sees the odd sequence (plain stores on x86).
        constexpr auto release = std::memory_order_release;
        chassis::increment (entry.sequence, std::memory_order_relaxed);
        // Stopped audio is stamped -1, which mixLiveEntry() refuses.
        chassis::store (entry.position, (playing && position >= 0) ? position + offset : int64_t (-1), release);
        chassis::store (entry.count, uint32_t (count), release);
        for (int k = 0; k < count; ++k)
        {
            const float l = finiteOrZero (left[offset + k]);
            chassis::store (entry.left[k], l, release);
            chassis::store (entry.right[k], right != nullptr ? finiteOrZero (right[offset + k]) : l, release);
        }
        chassis::increment (entry.sequence, std::memory_order_release);
        // Published only once the entry is complete, so a neighbour is always pointed at finished
        // data.
        chassis::store (slot.lastRingEntry, int32_t (next), std::memory_order_release);
    }
}

// Writes the block's final envelope into each timeline bin it touches, only during playback. If
// the start has no bin nothing is written; if just the end has none, only the first bin is.
void ChassisClient::writeLevelHistory (ChassisSlot& slot, int numSamples) noexcept
{
    if (! playing || position < 0)
        return;
    const int first = timelineBin (position, sampleRate);
    if (first < 0)
        return;
    int last = timelineBin (position + numSamples, sampleRate);
    if (last < 0)
        last = first;
    for (int bin = first; bin <= last; ++bin)
        chassis::store (slot.levelHistory[bin], float (envelope));
}
} // namespace jx
