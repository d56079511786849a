#pragma once

#include <cstdint>

namespace jx::echo
{
/** The echo's controls as the engine takes them, once per block. */
struct EchoSettings
{
    std::int32_t mode = 4;          // 1 .. 12: which heads read, and from 7 on the spring tank
    double rate = 0.5;              // motor position, 1.6 .. 13 ips on a log scale
    double intensity = 0.35;        // regeneration; 0.72 is unity loop gain
    double echoVolume = 0.8;
    double reverbVolume = 0.35;
    double bass = 0.0;              // -1 .. 1, ±8 dB shelves on the repeats
    double treble = 0.0;
    std::int8_t arrow = 0;          // 0 forward, 1 palindrome, 2 reverse
    double wowWear = 0.1;
    double erase = 0.0;             // 0 leaves -50 dB of the last pass, 1 leaves -18 dB
    double azimuth = 0.0;
    double tension = 0.5;
    double cal = 1.0;
    std::int32_t unit = 1;
    double pair = 0.0;
    bool saturation = true;
    double rail = 1.0;              // the supply as the echo sees it (1 at nominal)
};

/** What the engine shows after each block. */
struct EchoMeters
{
    float ips = 0.0f;               // tape speed, inches per second
    float motor = 0.0f;             // motor position 0 .. 1 on the log speed scale
    float gain = 0.0f;              // regeneration loop gain
    float sat = 0.0f;               // record saturation peak 0 .. 1
    float splice = 0.0f;            // revolution phase of the loop 0 .. 1
    float ghost = -120.0f;          // erase residual, dB
    float spring = 0.0f;            // spring-tank output level
};
} // namespace jx::echo
