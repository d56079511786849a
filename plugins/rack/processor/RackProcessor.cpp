/*
 * Runs the rack as an audio plug-in that leaves its input as it is and drives the chassis host
 * once per block. processBlock binds the frame, hands over the settings, applies queued moves,
 * repairs the order and then updates the supply. State calls and frame changes meet at orderLock,
 * which guards the mapping, the remembered names and the replace flag. The audio block only tries
 * that lock and postpones work when it fails, while the other users wait for it.
 */
#include "RackProcessor.h"

#include "RackParameters.h"
#include "shell/chassis/ChassisShared.h"
#include "plugins/rack/host/SlotText.h"

#include <thread>

namespace jx::rack
{
namespace
{
    // A frame that could not be opened is tried again this often (blocks).
    constexpr int kRetryBlocks = 200;

    rack::TypeName slotTypeName (const ChassisSlot& slot) noexcept
    {
        rack::TypeName name {};
        for (size_t i = 0; i < rack::kTypeNameBytes; ++i)
            name[i] = chassis::load (slot.typeName[i]);
        return name;
    }
} // namespace

RackProcessor::OrderLockGuard::OrderLockGuard (std::atomic<int32_t>& lockToTake) noexcept : lock (lockToTake)
{
    // A failed exchange writes the value it found into expected. Without the reset to 0 the next
    // try would swap 1 for 1 and take a lock someone else holds.
    for (int32_t expected = 0; ! lock.compare_exchange_weak (expected, 1, std::memory_order_acquire); expected = 0)
        std::this_thread::yield();
}

RackProcessor::OrderLockGuard::~OrderLockGuard()
{
    lock.exchange (0, std::memory_order_release);
}

RackProcessor::RackProcessor()
    : StateProcessor ("JX Rack", makeParameterLayout (rack::parameterTable)),
      params (parameters, rack::parameterTable)
{
}

RackProcessor::~RackProcessor()
{
    const OrderLockGuard guard (orderLock);
    host.close();
}

void RackProcessor::prepareToPlay (double newSampleRate, int)
{
    sampleRate.store (newSampleRate, std::memory_order_relaxed);

    const OrderLockGuard guard (orderLock);
    host.setSampleRate (newSampleRate);
    host.resetSupply();

    // A re-prepare on the same frame keeps the segment (and the rack order in it).
    const auto newFrame = params.index (rack::param ("chassis"));
    if (newFrame != frame)
        host.close();

    frame = newFrame;
    // Does nothing when the segment is still mapped; after a failure bindFrame tries again once
    // the countdown ends.
    host.open (frame);
    blocksUntilRetry = kRetryBlocks;
}

// A frame change is handled first, so a new choice is opened without waiting for the countdown.
// The countdown spares the audio thread a failing open in each block: 200 blocks of 480 samples at
// 48 kHz are 2 seconds.
void RackProcessor::bindFrame (int newFrame) noexcept
{
    // Unmapping while the editor or a state call reads the segment would pull it from under
    // them; when they hold the lock the change waits for the next block.
    int32_t expected = 0;
    if (! orderLock.compare_exchange_strong (expected, 1, std::memory_order_acquire))
        return;

    if (newFrame != frame)
    {
        host.close();
        frame = newFrame;
        host.resetSupply();
        host.open (frame);
        blocksUntilRetry = kRetryBlocks;
    }
    else if (host.isLost())
    {
        // Its pages are private zeros now; the rack runs without a frame until a reopen works.
        host.close();
        blocksUntilRetry = kRetryBlocks;
    }
    else if (! host.isMapped() && --blocksUntilRetry <= 0)
    {
        host.open (frame);
        blocksUntilRetry = kRetryBlocks;
    }

    orderLock.exchange (0, std::memory_order_release);
}

void RackProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    for (auto ch = getTotalNumInputChannels(); ch < getTotalNumOutputChannels(); ++ch)
        buffer.clear (ch, 0, buffer.getNumSamples());

    const auto timing = readPlayHead();

    const auto newFrame = params.index (rack::param ("chassis"));
    if (newFrame != frame || ! host.isMapped() || host.isLost())
        bindFrame (newFrame);

    rack::SupplySettings settings;
    settings.crosstalk = params.plain (rack::param ("crosstalk"));
    settings.broadcast = params.index (rack::param ("character")) == 1;
    settings.sag = params.plain (rack::param ("sag"));
    settings.ripple = params.plain (rack::param ("ripple"));
    settings.busbar = params.plain (rack::param ("busbar"));
    const auto mainsHz = params.index (rack::param ("mains")) == 1 ? 50 : 60;
    host.setSettings (settings, mainsHz);

    if (host.isMapped())
    {
        // Both steps precede the update, which reads the order for the bus-bar drops, so a move
        // counts in the same block.
        applyPendingMoves();
        maintainOrder();
    }
    else
    {
        // Moves asked for while no frame is mapped have nothing to act on.
        for (rack::PendingMoves::Move move; pendingMoves.pop (move);) {}
    }

    host.update (timing.playing ? timing.position : 0, timing.playing, buffer.getNumSamples());

    rail.exchange ((float) host.getSagState());
    hostPosition.exchange (timing.playing ? timing.position : -1);
    hostPlaying.exchange (timing.playing);
}

// Only queues the move; the next processBlock applies it, or discards it when no frame is mapped.
void RackProcessor::moveSlot (int position, int delta)
{
    pendingMoves.push ({ position, delta });
}

void RackProcessor::applyPendingMoves() noexcept
{
    rack::PendingMoves::Move move;
    if (! pendingMoves.pop (move))
        return;

    auto& h = host.header();
    rack::RackOrder order {};
    for (int p = 0; p < rack::kOrderPositions; ++p)
        order[(size_t) p] = chassis::load (h.rackOrder[p]);

    // Moves build on each other in one local copy before the order is stored: 2 by +1 followed by
    // 3 by +1 carries a unit from position 2 to 4.
    do
        rack::swapPositions (order, move.position, move.delta);
    while (pendingMoves.pop (move));

    for (int p = 0; p < rack::kOrderPositions; ++p)
        chassis::store (h.rackOrder[p], order[(size_t) p]);
}

void RackProcessor::maintainOrder() noexcept
{
    if (! host.isMapped())
        return;

    int32_t expected = 0;
    // If this single try fails, the order is still maintained, but remembered names are not used
    // and a pending replacement waits for a later block.
    const bool locked = orderLock.compare_exchange_strong (expected, 1, std::memory_order_acquire);

    auto& h = host.header();
    rack::RackOrder order {};

    if (locked && replaceOrder)
    {
        replaceOrder = false;
        // With every position empty, placeSlots seats all used slots afresh, remembered positions
        // first.
        order.fill (-1);
    }
    else
    {
        for (int p = 0; p < rack::kOrderPositions; ++p)
            order[(size_t) p] = chassis::load (h.rackOrder[p]);
    }

    std::array<rack::SlotPresence, rack::kOrderPositions> slots;
    for (int s = 0; s < kChassisSlotCount; ++s)
    {
        const auto& slot = host.slot (s);
        // slots has kOrderPositions entries but is indexed up to kChassisSlotCount, so the slot
        // count must not exceed that size.
        slots[(size_t) s].typeName = slotTypeName (slot);
        slots[(size_t) s].used = chassis::load (slot.owner) != 0 || slots[(size_t) s].typeName[0] != 0;
    }

    rack::placeSlots (order, slots, locked ? &rememberedNames : nullptr);

    for (int p = 0; p < rack::kOrderPositions; ++p)
        if (chassis::load (h.rackOrder[p]) != order[(size_t) p])
            chassis::store (h.rackOrder[p], order[(size_t) p]);

    if (locked)
        orderLock.exchange (0, std::memory_order_release);
}

// The caller must hold orderLock and have a mapped segment. An empty position yields its
// remembered name, so a save made before a unit has returned does not lose its place.
std::string RackProcessor::currentLayoutText()
{
    std::array<std::string, rack::kOrderPositions> fields;
    const auto& h = host.header();

    for (int p = 0; p < rack::kOrderPositions; ++p)
    {
        const auto s = chassis::load (h.rackOrder[p]);

        if (s >= 0 && s < kChassisSlotCount)
            fields[(size_t) p] = rack::readSlotText (host.slot (s).typeName, rack::kTypeNameBytes);
        else
            fields[(size_t) p] = rack::readSlotText (rememberedNames[(size_t) p].data(), rack::kTypeNameBytes);
    }

    return rack::joinLayout (fields);
}

void RackProcessor::getStateInformation (juce::MemoryBlock& destination)
{
    auto state = parameters.copyState();

    {
        // The lock keeps the segment mapped while it is read. With no frame mapped, the copy keeps
        // any layout text it already had.
        const OrderLockGuard guard (orderLock);
        if (host.isMapped())
            state.setProperty ("slotLayout", juce::String::fromUTF8 (currentLayoutText().c_str()), nullptr);
    }

    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destination);
}

void RackProcessor::stateRestored()
{
    const auto text = parameters.state.getProperty ("slotLayout").toString().toStdString();
    // State without a layout leaves the current order alone. A layout of eight empty fields still
    // has its seven separators, so it is not taken for a missing one.
    if (text.empty())
        return;

    const auto fields = rack::splitLayout (text);
    const OrderLockGuard guard (orderLock);

    for (int i = 0; i < rack::kOrderPositions; ++i)
        rememberedNames[(size_t) i] = rack::typeNameFrom (fields[(size_t) i]);

    // Set under the same lock as the names, so the audio thread has the new names when it rebuilds
    // the order.
    replaceOrder = true;
}
} // namespace jx::rack
