#pragma once

#include "shell/chassis/ChassisSegment.h"

#include <atomic>
#include <cstdint>
#include <string_view>

namespace jx
{
// Linear crosstalk gain for a crosstalk amount (0 to 1) shared among count occupied slots:
// -70 dB just above 0, -45 dB at 2/3, -25 dB at 1, divided by max(1, count + 1). 0 when the
// amount is 0 or less (or not a number).
double crosstalkGain (double amount, int count) noexcept;

// One unit instance's part in a chassis frame: keeps a slot claimed, publishes identity, draw,
// level and recent output, reads back the rack's supply gain and adds neighbour crosstalk and
// mains ripple to the input. Everything but the destructor and setTrackIdentity runs on the
// audio thread, without locks or allocation. Values other processes write into the segment
// are never trusted: anything out of range falls back to the behaviour without a rack.
class ChassisClient
{
public:
    ChassisClient() noexcept;

    // Joins the frames of the given namespace instead of JX_CHASSIS_NAMESPACE's.
    explicit ChassisClient (std::string_view nameSpace) noexcept;

    ~ChassisClient();

    ChassisClient (const ChassisClient&) = delete;
    ChassisClient& operator= (const ChassisClient&) = delete;

    // From prepareToPlay with the host rate. Keeps the mapping and the slot.
    void prepare (double sampleRate, const char* typeName, float idleDraw, float levelDraw, float ripplePickup,
                  float noiseDb) noexcept;

    // Frame 1 to 4 (clamped). A new frame releases the old one and is opened on the next update.
    void selectFrame (int frame) noexcept;

    // The per-block exchange; position in samples (-1 when not playing), draw = the `draw`
    // parameter. Returns the supply gain (1 without a rack).
    double update (int64_t position, bool playing, double draw) noexcept;

    // Adds neighbour crosstalk and mains ripple in place, only while the rack is alive (as the
    // last update found it); right may be null (mono).
    void injectInterference (float* left, float* right, int numSamples) noexcept;

    // Level envelope, audio ring and level history of the block's output; right may be null.
    void publish (const float* left, const float* right, int numSamples) noexcept;

    // Makes sure a segment is mapped and a slot held; true when a slot is held.
    bool attach() noexcept;
    void detach() noexcept;

    // Host track name and colour, from updateTrackProperties on the message thread; copied
    // into the slot by the next update.
    void setTrackIdentity (const char* utf8Name, uint32_t argbColour) noexcept;

    int getSlotIndex() const noexcept { return slotIndex; }
    int getFrame() const noexcept { return frame; }
    bool isMapped() const noexcept { return segment.isOpen(); }
    uint32_t getOwnerToken() const noexcept { return ownerToken; }
    int getRetryCountdown() const noexcept { return retryCountdown; }
    double getSupplyGain() const noexcept { return supplyGain; }
    double getSampleRate() const noexcept { return sampleRate; }
    int64_t getPosition() const noexcept { return position; }
    bool isPlaying() const noexcept { return playing; }
    double getRippleCoeff() const noexcept { return rippleCoeff; }
    double getEnvelope() const noexcept { return envelope; }

    // True when the last update found the rack's heartbeat fresh.
    bool isRackAlive() const noexcept { return hostAlive; }

    // The rack's mains ripple as this unit sees it: true, with the level and the mains
    // frequency, when the rack is alive, a slot is held, it stands in the rack order and both
    // values are usable.
    bool readMainsRipple (double& level, double& mainsHz) const noexcept;

    // The supply-ripple sawtooth that the processors' rail ripple advances; prepare resets it.
    double supplyRipplePhase = 0.0;
    double supplyRippleState = 0.0;

private:
    struct NeighbourState
    {
        double lowpassLeft = 0.0;
        double lowpassRight = 0.0;
        uint32_t noiseLeft = 0x9e3779b9u;
        uint32_t noiseRight = 0x7f4a7c15u;
    };

    bool openSegment() noexcept;
    void claim (int index) noexcept;
    double exchangeSupply (double draw) noexcept;
    double rackSupply() const noexcept;
    double timelineSupply() const noexcept;
    int rackPosition() const noexcept;
    bool inStep (int64_t a, int64_t b) const noexcept;
    void mixNeighbour (const ChassisSlot& neighbour, NeighbourState& state, float* left, float* right, int numSamples,
                       double gain, double filterCoeff, double crossMix) noexcept;
    bool mixLiveEntry (const ChassisSlot& neighbour, NeighbourState& state, float* left, float* right, int numSamples,
                       double gain, double filterCoeff, double crossMix) noexcept;
    void addRipple (float* left, float* right, int numSamples) noexcept;
    void writeRing (ChassisSlot& slot, const float* left, const float* right, int numSamples) noexcept;
    void writeLevelHistory (ChassisSlot& slot, int numSamples) noexcept;

    ChassisSegment segment;
    float idleDraw = 0.0f, levelDraw = 0.0f, ripplePickup = 0.0f;
    char typeName[kChassisTypeNameSize] {};
    char trackName[kChassisTrackNameSize] {};
    uint32_t trackColour = 0;
    std::atomic<int32_t> identityDirty { 0 };
    float noiseDb = -120.0f;
    double sampleRate = 48000.0;
    double envelope = 0.0;
    double attackCoeff = 0.0, releaseCoeff = 0.0;
    double ripplePhase = 0.0;
    double rippleState = 0.0;
    double rippleCoeff = 0.0;
    double supplyGain = 1.0;
    int64_t position = -1;
    bool playing = false;
    bool hostAlive = false;
    int slotIndex = -1;
    int retryCountdown = 0;
    int frame = kChassisFirstFrame;
    uint32_t ownerToken = 0;
    NeighbourState neighbours[2];

    char namespaceText[kChassisNamespaceLength + 1] {};
    size_t namespaceLength = 0;
    bool ownNamespace = false;
};
} // namespace jx
