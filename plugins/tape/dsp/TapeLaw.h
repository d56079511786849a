#pragma once

#include <cstdint>

namespace jx::tape
{
/** Everything the machine runs on; its owner rebuilds it from the controls once per block. */
struct TapeLaw
{
    bool portable = false;           // voicing: studio or portable
    std::uint8_t speedIndex = 2;     // 3.75, 7.5, 15, 30 ips (any other index reads as 15)
    std::uint8_t stockIndex = 0;     // "456", "GP9", "Old Reel"
    bool highQuality = true;
    float bias = 0.0f;               // -1..1, under- to over-bias
    float flutter = 0.25f;           // 0..1
    bool transport = true;           // motor engaged
    float varispeed = 0.0f;          // semitones, -12..12
    float noise = 0.0f;              // 0..1
    float azimuth = 0.0f;            // -1..1
    float headWear = 0.0f;           // 0..1
    float calibrationFlux = 320.0f;  // nWb/m, 200..600
    float dropoutAmount = 0.0f;      // 0..1
    bool recordReplay = true;        // false: the tape only delays
    float supplyGain = 1.0f;         // the rail, 0.25..1.25
    int unit = 1;                    // 1..8
    float pairDrift = 0.0f;          // 0..1
};

/** What the machine shows its owner's meters. */
struct TapeTelemetry
{
    float flux = 0.0f;    // recorded level at the head, 0..1
    float speed = 0.0f;   // tape speed, inches per second
    float loss = 0.0f;    // extra loss at 12 kHz from wear and stock, dB (0 or negative)
};

/** Nominal tape speed for a speed index. */
[[nodiscard]] constexpr double nominalIps (int speedIndex) noexcept
{
    switch (speedIndex)
    {
        case 0: return 3.75;
        case 1: return 7.5;
        case 3: return 30.0;
        default: return 15.0;
    }
}
} // namespace jx::tape
