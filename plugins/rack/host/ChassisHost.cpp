/*
 * Models the power supply shared by the units of one chassis segment and publishes the result in
 * its header. Each update evicts silent units, turns every used slot into a load, smooths sag and
 * ripple towards the targets for the summed load, and derives a drop for each rack position. The
 * smoothed state lives in the object, not in the segment, so it carries over from block to block.
 * Call setSettings before update so that the block uses the current controls.
 */
#include "ChassisHost.h"

#include "shell/chassis/ChassisShared.h"
#include "shell/platform/Clock.h"

#include <cmath>
#include <limits>

namespace jx::rack
{
namespace
{
    using chassis::load;
    using chassis::store;

    // A slot without an owner still counts while it has a type name: its recorded levels can load
    // the supply during playback.
    bool isUsed (const ChassisSlot& slot) noexcept
    {
        return load (slot.owner) != 0 || load (slot.typeName[0]) != 0;
    }

    // An overflow can only go in the direction of b's sign, so a block added near the int64
    // maximum stops there instead of wrapping negative.
    int64_t saturatingAdd (int64_t a, int64_t b) noexcept
    {
        int64_t sum = 0;
        return __builtin_add_overflow (a, b, &sum) ? (b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min())
                                                   : sum;
    }

    bool isSilentSince (int64_t heartbeat, int64_t nowMs) noexcept
    {
        // A heartbeat far in the future cannot come from a live unit on this machine's clock.
        return ! rack::withinSamples (heartbeat, nowMs, kChassisUnitStaleMs);
    }
} // namespace

bool ChassisHost::open (int frame) noexcept
{
    return open (frame, chassisNamespace());
}

bool ChassisHost::open (int frame, std::string_view nameSpace) noexcept
{
    // An open segment is kept whatever frame is asked for, so a caller changing frames must close
    // first.
    if (segment.isOpen())
        return true;

    const auto outcome = segment.createOrOpen (frame, nameSpace);

    if (outcome == ChassisSegment::Outcome::failed)
        return false;

    // Someone else's (or a damaged) segment under our name is left alone.
    if (! segment.isValid())
    {
        segment.close();
        return false;
    }

    // Owners noted in an earlier segment mean nothing in this one and could cost a unit its extra
    // block.
    silentOwner.fill (0);
    return true;
}

void ChassisHost::close() noexcept
{
    segment.close();
}

void ChassisHost::setSampleRate (double rate) noexcept
{
    sampleRate = rack::isPlausibleSampleRate (rate) ? rate : 48000.0;
}

void ChassisHost::resetSupply() noexcept
{
    sagState = 1.0;
    rippleState = 0.0;
}

void ChassisHost::setSettings (const rack::SupplySettings& newSettings, int mainsHz) noexcept
{
    settings = newSettings;
    settings.crosstalk = rack::boundedInput (settings.crosstalk, 1.0);

    if (! segment.isOpen())
        return;

    auto& h = header();
    store (h.crosstalk, (float) settings.crosstalk);
    store (h.character, settings.broadcast ? kChassisCharacterBroadcast : kChassisCharacterConsole);
    store (h.mainsHz, int32_t (mainsHz == 50 ? 50 : 60));
}

void ChassisHost::update (int64_t position, bool playing, int blockSize) noexcept
{
    update (position, playing, blockSize, platform::tickMilliseconds());
}

void ChassisHost::update (int64_t position, bool playing, int blockSize, int64_t nowMs) noexcept
{
    if (! segment.isOpen())
        return;

    blockSize = std::max (0, blockSize);
    // Eviction precedes the load sum, so a slot freed now is already read as unowned in this
    // block.
    evictSilentUnits (nowMs);

    const auto loads = slotLoads (position, playing, blockSize);
    double sum = 0.0;
    for (auto l : loads)
        sum += l;

    // t is the share of the old state that remains: 480 samples at 48 kHz give exp(-0.5), about
    // 0.61, so the state moves 39% of the way. An empty block gives 1 and changes nothing.
    const auto t = rack::blockSmoothing (blockSize, sampleRate);
    sagState += (rack::sagTarget (settings, sum) - sagState) * (1.0 - t);
    rippleState += (rack::rippleTarget (settings, sum) - rippleState) * (1.0 - t);

    auto& h = header();
    std::array<double, rack::kRackPositions> loadAtPosition {};

    for (int p = 0; p < rack::kRackPositions; ++p)
    {
        const auto s = load (h.rackOrder[p]);
        if (s >= 0 && s < kChassisSlotCount)
            loadAtPosition[(size_t) p] = loads[(size_t) s];
    }

    const auto drops = rack::busbarDrops (loadAtPosition, settings.busbar);

    store (h.sagGain, (float) sagState);
    store (h.rippleLevel, (float) rippleState);
    for (int p = 0; p < rack::kRackPositions; ++p)
        store (h.busbarDrop[p], drops[(size_t) p]);

    if (playing)
        writeTimeline (position, blockSize);

    // The heartbeat goes last: a unit that sees it alive also sees this block's supply values.
    store (h.hostPosition, playing ? position : int64_t (-1));
    store (h.hostHeartbeat, nowMs, std::memory_order_release);
}

void ChassisHost::evictSilentUnits (int64_t nowMs) noexcept
{
    for (int k = 0; k < kChassisSlotCount; ++k)
    {
        auto& s = slot (k);
        const auto owner = load (s.owner, std::memory_order_acquire);

        if (owner == 0 || ! isSilentSince (load (s.heartbeat), nowMs))
        {
            silentOwner[(size_t) k] = 0;
            continue;
        }

        // Only the owner we looked at is cleared; a fresh claim in between keeps its slot.
        if (silentOwner[(size_t) k] == owner)
        {
            // The type name stays behind, so the slot remains used and keeps its rack position.
            chassis::compareAndSwap (s.owner, owner, 0);
            silentOwner[(size_t) k] = 0;
        }
        else
        {
            silentOwner[(size_t) k] = owner;
        }
    }
}

// A held slot uses its live level when the rack is stopped or the two are in step. During playback
// the other used slots take the level recorded for this position; an unowned slot at rest adds
// only its idle draw. With 512-sample blocks at 48 kHz the tolerance is 4800 samples, so at
// position 96000 a slot at 100000 is live and one at 110000 is read from history.
std::array<double, kChassisSlotCount> ChassisHost::slotLoads (int64_t position, bool playing, int blockSize) const noexcept
{
    std::array<double, kChassisSlotCount> loads {};
    const auto tolerance = rack::stepTolerance (blockSize, sampleRate);

    for (int k = 0; k < kChassisSlotCount; ++k)
    {
        const auto& s = slot (k);

        if (! isUsed (s))
            continue;

        const bool held = load (s.owner) != 0;
        const auto slotPosition = load (s.position);
        const bool inStep = slotPosition != -1 && rack::withinSamples (position, slotPosition, tolerance);
        float level = 0.0f;

        if (held && (! playing || inStep))
            level = load (s.level);
        else if (held || playing)
            level = (float) historicLevel (s, position);

        loads[(size_t) k] = rack::unitLoad (load (s.levelDraw), level, load (s.idleDraw), load (s.draw));
    }

    return loads;
}

double ChassisHost::historicLevel (const ChassisSlot& s, int64_t position) const noexcept
{
    // Bins follow the rate stored in the slot, which may differ from the rack's; an unusable one
    // falls back to the rack's rate.
    const auto slotRate = load (s.sampleRate);
    const auto rate = rack::isPlausibleSampleRate (slotRate) ? slotRate : sampleRate;
    const auto bin = timelineBin (position, rate);
    return bin >= 0 ? rack::boundedInput (load (s.levelHistory[bin]), 1.0) : 0.0;
}

void ChassisHost::writeTimeline (int64_t position, int blockSize) noexcept
{
    const auto first = timelineBin (position, sampleRate);
    if (first < 0)
        return;

    const auto endBin = timelineBin (saturatingAdd (position, blockSize), sampleRate);
    // When the block's end gives a lower bin than its start, or a negative one, only the first bin
    // is written.
    const auto last = endBin >= first ? endBin : first;
    auto& h = header();

    for (int bin = first; bin <= last; ++bin)
        store (h.sagTimeline[bin], (float) sagState);
}
} // namespace jx::rack
