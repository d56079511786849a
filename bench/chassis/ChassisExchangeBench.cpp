// One unit's whole chassis exchange per block (update, injectInterference, publish) in a frame
// with all eight slots occupied, 512 samples at 48 kHz. "blockSharePercent" is the part of the
// block's duration the exchange takes; "realTimeFactor" its inverse.

#include "shell/chassis/ChassisClient.h"
#include "shell/chassis/ChassisShared.h"
#include "shell/platform/Clock.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
// 480000 samples is ten seconds at 48 kHz. Each playing block reports this same position, so the
// transport never advances during the run.
constexpr int64_t kPosition = 480000;

void chassisExchange (benchmark::State& state)
{
    const bool playing = state.range (0) != 0;
    // The process id keeps concurrent runs apart, and the suffix separates the two cases, as in
    // "jb1234p" for playing and "jb1234s" for stopped.
    const std::string ns = "jb" + std::to_string (getpid()) + (playing ? "p" : "s");

    jx::ChassisSegment rack;
    rack.createOrOpen (1, ns);
    auto& header = rack.header();
    jx::chassis::store (header.crosstalk, 0.8f);
    jx::chassis::store (header.character, jx::kChassisCharacterBroadcast);
    jx::chassis::store (header.sagGain, 0.9f);
    jx::chassis::store (header.rippleLevel, 0.05f);
    jx::chassis::store (header.mainsHz, int32_t (50));

    std::vector<float> left (kBlock), right (kBlock);
    for (int k = 0; k < kBlock; ++k)
    {
        left[size_t (k)] = float (0.5 * std::sin (0.05 * k));
        right[size_t (k)] = float (0.4 * std::sin (0.07 * k));
    }

    // Declared after the rack, so the clients are destroyed before the segment object they were
    // set up beside.
    std::vector<std::unique_ptr<jx::ChassisClient>> units;
    for (int i = 0; i < jx::kChassisSlotCount; ++i)
    {
        units.push_back (std::make_unique<jx::ChassisClient> (ns));
        units.back()->prepare (kRate, "JX FET", 0.3f, 0.4f, 0.5f, -66.0f);
        // One update and publish per unit before timing starts, so the measured unit finds seven
        // others that have already published a block.
        units.back()->update (playing ? kPosition : -1, playing, 1.0);
        units.back()->publish (left.data(), right.data(), kBlock);
        // The rack order takes the slot index the client reports, which need not equal i.
        jx::chassis::store (header.rackOrder[i], int32_t (units.back()->getSlotIndex()));
    }

    auto& unit = *units[3]; // mid-rack: two neighbours
    std::vector<float> blockLeft (kBlock), blockRight (kBlock);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        // Refreshed on every pass so the heartbeat stays current however long the run lasts. This
        // store and the two copies below count towards the measured time.
        jx::chassis::store (header.hostHeartbeat, jx::platform::tickMilliseconds());
        // The calls below get writable buffers, so each pass restores the input; otherwise
        // interference could build up from block to block.
        blockLeft = left;
        blockRight = right;
        benchmark::DoNotOptimize (unit.update (playing ? kPosition : -1, playing, 1.0));
        unit.injectInterference (blockLeft.data(), blockRight.data(), kBlock);
        unit.publish (blockLeft.data(), blockRight.data(), kBlock);
        benchmark::ClobberMemory();
    }

    const double elapsed = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    const double perBlock = elapsed / double (std::max<int64_t> (1, state.iterations()));
    // 512 / 48000 is about 10.67 ms. An exchange of 10.67 microseconds would therefore give a
    // share of 0.1 percent and a factor of 1000.
    const double blockSeconds = kBlock / kRate;
    state.counters["blockSharePercent"] = 100.0 * perBlock / blockSeconds;
    state.counters["realTimeFactor"] = blockSeconds / perBlock;
}

BENCHMARK (chassisExchange)->Arg (1)->ArgName ("playing")->Unit (benchmark::kMicrosecond);
BENCHMARK (chassisExchange)->Arg (0)->ArgName ("playing")->Unit (benchmark::kMicrosecond);
} // namespace
