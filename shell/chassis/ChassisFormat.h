#pragma once

// Records of the chassis segment shared by the rack and every unit of a frame. Independently
// built plug-ins map the same bytes, so every offset, width and constant here is fixed.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace jx
{
inline constexpr uint32_t kChassisMagic = 0x4A584348; // "JXCH"
inline constexpr uint32_t kChassisVersion = 3;

inline constexpr int kChassisSlotCount = 8;
inline constexpr int kChassisRackPositions = 8;
inline constexpr int kChassisRingLength = 16;
inline constexpr int kChassisEntryCapacity = 1024; // samples per channel in one ring entry
inline constexpr int kChassisTimelineBins = 120000; // 10-ms bins: the first 1200 s
inline constexpr double kChassisBinSeconds = 0.01;

inline constexpr size_t kChassisHeaderSize = 480120;
inline constexpr size_t kChassisSlotSize = 611592;
inline constexpr size_t kChassisRingEntrySize = 8216;
inline constexpr size_t kChassisSegmentSize = 5372856;

inline constexpr int kChassisFirstFrame = 1;
inline constexpr int kChassisLastFrame = 4;

inline constexpr size_t kChassisNameCapacity = 64; // wide characters, terminating zero included
inline constexpr size_t kChassisNamespaceLength = 12; // characters of the namespace in the name
inline constexpr size_t kChassisTypeNameSize = 16;
inline constexpr size_t kChassisTrackNameSize = 48;

inline constexpr int64_t kChassisHostAliveMs = 1000;
inline constexpr int64_t kChassisUnitStaleMs = 30000;

inline constexpr int32_t kChassisCharacterConsole = 0;
inline constexpr int32_t kChassisCharacterBroadcast = 1;

struct ChassisRingEntry
{
    uint32_t sequence; // odd while the entry is being written
    uint32_t reserved0;
    int64_t position; // timeline position of the first sample, -1 when not playing
    uint32_t count; // valid samples, 1 to kChassisEntryCapacity
    float left[kChassisEntryCapacity];
    float right[kChassisEntryCapacity];
    uint32_t reserved1;
};

struct ChassisSlot
{
    uint32_t owner; // 0 = free
    char typeName[kChassisTypeNameSize];
    char trackName[kChassisTrackNameSize];
    uint32_t trackColour; // ARGB, 0 = none
    float idleDraw;
    float levelDraw;
    float ripplePickup;
    float draw;
    float noiseDb;
    uint32_t reserved0;
    int64_t heartbeat; // ms of the shared tick
    int64_t position;
    double sampleRate;
    uint32_t blockSize;
    float level;
    int32_t lastRingEntry; // newest complete entry, -1 = none
    uint32_t reserved1;
    ChassisRingEntry ring[kChassisRingLength];
    float levelHistory[kChassisTimelineBins];
};

struct ChassisHeader
{
    uint32_t magic; // written last at creation
    uint32_t version;
    uint32_t size;
    uint32_t reserved0;
    int64_t hostHeartbeat;
    int64_t hostPosition; // -1 while the rack is not playing
    float crosstalk;
    int32_t character;
    int32_t rackOrder[kChassisRackPositions]; // slot index per rack position, -1 = empty
    float sagGain;
    float rippleLevel;
    int32_t mainsHz;
    float busbarDrop[kChassisRackPositions];
    float sagTimeline[kChassisTimelineBins];
    uint32_t reserved1;
};

struct ChassisSegmentLayout
{
    ChassisHeader header;
    ChassisSlot slots[kChassisSlotCount];
};

static_assert (offsetof (ChassisRingEntry, sequence) == 0);
static_assert (offsetof (ChassisRingEntry, position) == 8);
static_assert (offsetof (ChassisRingEntry, count) == 16);
static_assert (offsetof (ChassisRingEntry, left) == 20);
static_assert (offsetof (ChassisRingEntry, right) == 4116);
static_assert (offsetof (ChassisRingEntry, reserved1) == 8212);
static_assert (sizeof (ChassisRingEntry) == kChassisRingEntrySize);

static_assert (offsetof (ChassisSlot, owner) == 0);
static_assert (offsetof (ChassisSlot, typeName) == 4);
static_assert (offsetof (ChassisSlot, trackName) == 20);
static_assert (offsetof (ChassisSlot, trackColour) == 68);
static_assert (offsetof (ChassisSlot, idleDraw) == 72);
static_assert (offsetof (ChassisSlot, levelDraw) == 76);
static_assert (offsetof (ChassisSlot, ripplePickup) == 80);
static_assert (offsetof (ChassisSlot, draw) == 84);
static_assert (offsetof (ChassisSlot, noiseDb) == 88);
static_assert (offsetof (ChassisSlot, heartbeat) == 96);
static_assert (offsetof (ChassisSlot, position) == 104);
static_assert (offsetof (ChassisSlot, sampleRate) == 112);
static_assert (offsetof (ChassisSlot, blockSize) == 120);
static_assert (offsetof (ChassisSlot, level) == 124);
static_assert (offsetof (ChassisSlot, lastRingEntry) == 128);
static_assert (offsetof (ChassisSlot, ring) == 136);
static_assert (offsetof (ChassisSlot, levelHistory) == 131592);
static_assert (offsetof (ChassisSlot, levelHistory) + sizeof (ChassisSlot::levelHistory) == kChassisSlotSize);
static_assert (sizeof (ChassisSlot) == kChassisSlotSize);

static_assert (offsetof (ChassisHeader, magic) == 0);
static_assert (offsetof (ChassisHeader, version) == 4);
static_assert (offsetof (ChassisHeader, size) == 8);
static_assert (offsetof (ChassisHeader, hostHeartbeat) == 16);
static_assert (offsetof (ChassisHeader, hostPosition) == 24);
static_assert (offsetof (ChassisHeader, crosstalk) == 32);
static_assert (offsetof (ChassisHeader, character) == 36);
static_assert (offsetof (ChassisHeader, rackOrder) == 40);
static_assert (offsetof (ChassisHeader, sagGain) == 72);
static_assert (offsetof (ChassisHeader, rippleLevel) == 76);
static_assert (offsetof (ChassisHeader, mainsHz) == 80);
static_assert (offsetof (ChassisHeader, busbarDrop) == 84);
static_assert (offsetof (ChassisHeader, sagTimeline) == 116);
static_assert (offsetof (ChassisHeader, reserved1) == 480116);
static_assert (sizeof (ChassisHeader) == kChassisHeaderSize);

static_assert (offsetof (ChassisSegmentLayout, slots) == kChassisHeaderSize);
static_assert (sizeof (ChassisSegmentLayout) == kChassisSegmentSize);
static_assert (kChassisSegmentSize == kChassisHeaderSize + kChassisSlotCount * kChassisSlotSize);

// The value of JX_CHASSIS_NAMESPACE (its first 12 characters, the part that reaches a segment
// name), read once per process on first use; empty when unset.
std::string_view chassisNamespace() noexcept;

// Writes "Local\GravelhornChassis.v3[.<namespace>].ch<frame>" into a wide buffer, cut to
// capacity - 1 characters plus the terminating zero. The first form uses chassisNamespace().
void formatChassisName (wchar_t* buffer, size_t capacity, int frame) noexcept;
void formatChassisName (wchar_t* buffer, size_t capacity, int frame, std::string_view nameSpace) noexcept;

// The 10-ms bin of a timeline position, or -1 when the position is negative, the rate is not
// above 0 or the bin lies beyond the timelines.
int timelineBin (int64_t position, double sampleRate) noexcept;
} // namespace jx
