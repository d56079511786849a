// Cost of the rack's per-block supply model with a full frame, against the 512-sample block it
// runs in at 48 kHz.
#include "shell/chassis/ChassisShared.h"
#include "plugins/rack/host/ChassisHost.h"
#include "shell/platform/Clock.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <unistd.h>

using namespace jx::rack;

namespace
{
void fillFrame (jx::rack::ChassisHost& host, int64_t now)
{
    for (int k = 0; k < jx::kChassisSlotCount; ++k)
    {
        auto& slot = host.slot (k);
        std::strncpy (slot.typeName, "JX FET", sizeof (slot.typeName));
        slot.idleDraw = 0.3f;
        slot.levelDraw = 0.4f;
        slot.draw = 1.0f;
        slot.level = 0.1f * float (k);
        slot.sampleRate = 48000.0;
        slot.heartbeat = now;
        slot.position = 0;
        jx::chassis::store (slot.owner, uint32_t (100 + k));
        host.header().rackOrder[k] = k;
        for (int bin = 0; bin < jx::kChassisTimelineBins; bin += 7)
            slot.levelHistory[bin] = 0.5f;
    }
}

void ChassisHostUpdate (benchmark::State& state)
{
    const bool playing = state.range (0) != 0;
    const auto nameSpace = "rkb" + std::to_string (getpid() % 1000000);
    jx::rack::ChassisHost host;
    if (! host.open (1, nameSpace))
    {
        state.SkipWithError ("no chassis segment");
        return;
    }
    host.setSampleRate (48000.0);
    jx::rack::SupplySettings settings;
    settings.crosstalk = 1.0;
    settings.broadcast = true;
    host.setSettings (settings, 50);

    const auto now = jx::platform::tickMilliseconds();
    fillFrame (host, now);
    int64_t position = 480000;

    for (auto _ : state)
    {
        // Slots out of step with the rack read their level history while it plays.
        host.update (playing ? position : 0, playing, 512, now);
        position = position < 48000 * 1000 ? position + 512 : 480000;
        benchmark::ClobberMemory();
    }

    // Percent of a 512-sample block at 48 kHz that one update takes, and blocks of audio time
    // per second of one core (the real-time factor).
    const double blockSeconds = 512.0 / 48000.0;
    const auto iterations = double (state.iterations());
    state.counters["block_pct"] = benchmark::Counter (iterations * blockSeconds / 100.0,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["rtf"] = benchmark::Counter (iterations * blockSeconds, benchmark::Counter::kIsRate);
    state.SetLabel (playing ? "8 slots, playing (history)" : "8 slots, stopped (live)");
}

BENCHMARK (ChassisHostUpdate)->Arg (0)->Arg (1);
} // namespace
